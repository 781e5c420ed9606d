// assetmill: converts the folder pairs of its configuration file (the first
// argument, or "assetmill_config.jxc" in the working folder). The exit code
// is 0 in every case; errors show in the log, the summary and a notice.
#include "assetmill_run.h"

int main(int argc, char** argv)
{
    return assetmill_run(argc, argv);
}
