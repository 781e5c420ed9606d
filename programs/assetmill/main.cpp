// assetmill: converts the folder pairs of its configuration file (the first
// argument, or "assetmill_config.jxc" in the working folder). Errors show in
// the log, the summary and a notice; the exit code is 0 when the summary
// counts no errors and 1 when it counts any.
#include "assetmill_run.h"

int main(int argc, char** argv)
{
    return assetmill_run(argc, argv) == 0 ? 0 : 1;
}
