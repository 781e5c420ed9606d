// tilecut: cuts a panorama image into a grid of texture tiles.
// Command line: tilecut file.bmp/.jpg/.png/.tif a b options (see the usage
// text it prints). The exit code is 0 or a negative tilecut_status. A write
// beyond the file-size limit fails as on a full disk; an interruption
// (SIGINT, SIGTERM) is told before the process ends by it.
#include "jx/foundation/log.h"
#include "jx/platform/platform_signals.h"
#include "tilecut_run.h"

int main(int argc, char** argv)
{
    using namespace jx;
    jxplatform::ignore_file_size_signal();
    jxsysdebug::TellInterruptions();
    const tilecut_status status = tilecut_main(argc, argv, tilecut_environment{});
    return static_cast<int>(status);
}
