// tilecut: cuts a panorama image into a grid of texture tiles.
// Command line: tilecut file.bmp/.jpg/.png/.tif a b options (see the usage
// text it prints). The exit code is 0 or a negative tilecut_status.
#include "tilecut_run.h"

int main(int argc, char** argv)
{
    const tilecut_status status = tilecut_main(argc, argv, tilecut_environment{});
    return static_cast<int>(status);
}
