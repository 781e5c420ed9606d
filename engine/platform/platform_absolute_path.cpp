// The absolute form of a folder path, existing or still to be made.
#include "jx/platform/platform_file.h"
#include "jx/platform/platform_names_internal.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace jx {

namespace jxplatform {
namespace {

// realpath(3) of an existing entry; false when it cannot be resolved.
bool real_path_of(const std::string& path, std::string& out)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

bool is_folder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool absolute_folder_path(std::string_view path, std::string& out)
{
    std::string literal;
    if (!detail::system_path(path, literal))
        return false;

    std::string real;
    if (!real_path_of(literal[0] == '/' ? std::string("/") : std::string("."), real))
        return false;
    std::vector<std::string> missing;  // components below real that do not exist

    size_t i = 0;
    while (i <= literal.size()) {
        size_t j = literal.find('/', i);
        if (j == std::string::npos)
            j = literal.size();
        const std::string component = literal.substr(i, j - i);
        i = j + 1;
        if (component.empty() || component == ".")
            continue;
        if (!missing.empty()) {
            if (component == "..")
                missing.pop_back();
            else
                missing.push_back(component);
            continue;
        }
        const std::string candidate = real == "/" ? "/" + component : real + "/" + component;
        std::string actual;
        std::string resolved;
        if (resolve_existing(candidate, actual) && real_path_of(actual, resolved)) {
            if (!is_folder(resolved))
                return false;  // nothing can be made below a file
            real = std::move(resolved);
        } else {
            missing.push_back(component);
        }
    }

    out = std::move(real);
    for (const std::string& component : missing) {
        if (out.back() != '/')
            out.push_back('/');
        out.append(component);
    }
    return true;
}

}  // namespace jxplatform

}  // namespace jx
