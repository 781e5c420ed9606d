// assetmill: converts the folder pairs of its configuration file (the first
// argument, or "assetmill_config.jxc" in the working folder). Errors show in
// the log, the summary and a notice; the exit code is 0 when the summary
// counts no errors and 1 when it counts any, or when jx.log could not be
// written. Started with standard streams closed, it holds them on /dev/null;
// standard output that cannot be written (a reader that has gone, a full
// device) leaves the log to jx.log. A write beyond the file-size limit fails
// as on a full disk; an interruption (SIGINT, SIGTERM, SIGHUP) is told, and
// the encoder programs the run started are ended, before the process ends by
// it.
#include "assetmill_run.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_signals.h"
#include "jx/platform/platform_system.h"
#include "jx/foundation/string8.h"

int main(int argc, char** argv)
{
    using namespace jx;
    jxplatform::hold_standard_streams();
    jxplatform::ignore_file_size_signal();
    jxplatform::ignore_broken_pipe_signal();
    jxsysdebug::TellInterruptions();
    const uint32 errors = assetmill_run(argc, argv);
    // A log that failed during the summary itself, after its count.
    return errors == 0 && jxsysdebug::FileFailure().length == 0 ? 0 : 1;
}
