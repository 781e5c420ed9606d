#include "tilecut_writer.h"

#include "log.h"
#include "tilecut_log.h"

bool tilecut_write_tile(const jximage& tile, const jxpath& name, bool compressed, uint32* errors)
{
    // The texture encoder is not part of this build yet: every tile is a
    // counted failure, so a run says plainly that it wrote nothing.
    (void)tile;
    (void)compressed;
    ++*errors;
    jxlog_error(kTilecutTag, "(texture '%s': the texture encoder is not built yet)\n", name);
    return false;
}
