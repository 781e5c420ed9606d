// assetmill: converts the folder pairs of its configuration file (the first
// argument, or "assetmill_config.jxc" in the working folder). Errors show in
// the log, the summary and a notice; the exit code is 0 when the summary
// counts no errors and 1 when it counts any, or when jx.log could not be
// written. A write beyond the file-size limit fails as on a full disk; an
// interruption (SIGINT, SIGTERM) is told before the process ends by it.
#include "assetmill_run.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_signals.h"
#include "jx/foundation/string8.h"

int main(int argc, char** argv)
{
    using namespace jx;
    jxplatform::ignore_file_size_signal();
    jxsysdebug::TellInterruptions();
    const uint32 errors = assetmill_run(argc, argv);
    // A log that failed during the summary itself, after its count.
    return errors == 0 && jxsysdebug::FileFailure().length == 0 ? 0 : 1;
}
