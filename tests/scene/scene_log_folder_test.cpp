// scene_log_folder_test.cpp: the temporary working folder in which image
// tests read back the engine log (kept apart from the fixture writers, whose
// libtiff header declares its own deprecated integer names).
#include "scene_test_fixtures.h"

#include <fstream>
#include <random>

#include "jx/foundation/log.h"

using namespace jx;

namespace scene_test {

scoped_log_folder::scoped_log_folder() {
    std::random_device seed;
    for (;;) {
        folder_ = std::filesystem::temp_directory_path() / ("jximage-test-" + std::to_string(seed()));
        if (std::filesystem::create_directory(folder_)) {
            break;
        }
    }
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    jxsysdebug::SetShowTag(false);
    jxsysdebug::Debug(false, "test", "\n", {});  // ends any open line
    jxsysdebug::Setup(false, false);             // empties jx.log
}

scoped_log_folder::~scoped_log_folder() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string scoped_log_folder::Text() const {
    std::ifstream in(folder_ / "jx.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace scene_test
