// compressonator.h: the block-compression interface the texture encoder calls,
// with Compressonator's names, structures and byte conventions, backed by our
// own BC1, BC3, BC4, BC5, ETC2 RGB and ETC2 RGBA (EAC alpha) block encoders.
// No engine dependency. Everything runs on the calling thread; calls on
// different textures may run on any number of threads at once.
//
// Byte order of the uncompressed source formats. These are Compressonator's
// conventions: its codecs take three-byte pixels blue first and two-byte
// pixels red second whatever the format's name says, while four-byte RGBA
// sources are reordered by the library. A caller holding R,G,B or C0,C1
// samples therefore exchanges bytes 0 and 2, or the two bytes, first:
//
//   format                 bytes/pixel   byte 0   byte 1   byte 2   byte 3
//   CMP_FORMAT_RGBA_8888        4          R        G        B        A
//   CMP_FORMAT_BGRA_8888        4          B        G        R        A
//   CMP_FORMAT_RGB_888          3          B        G        R        -
//   CMP_FORMAT_BGR_888          3          B        G        R        -
//   CMP_FORMAT_RG_8             2          G        R        -        -
//   CMP_FORMAT_R_8              1          R        -        -        -
//
// Missing colour channels read as 0, a missing alpha as 255. The blocks are the
// standard ones: BC1/DXT1 and the ETC2 colour block hold R, G, B; BC3/DXT5 an
// alpha block of A then a four-colour block of R, G, B; BC4 holds R; BC5 a
// block of R then a block of G; ETC2 RGBA an EAC block of A then the ETC2
// colour block. Blocks are 4x4 pixels in raster order; pixels of partial edge
// blocks repeat the nearest image pixel. The colour of a BC3 block is fitted
// to its pixels in proportion to their alpha (the colour under alpha 0 takes
// no part), unless every pixel of the block has the same alpha. The BC1 and
// BC3 colour blocks of a texture at most 64 pixels wide all get the block
// encoder's thorough fit, those of a wider one where its fast fit leaves a
// large error (cmp_blocks.h); the width alone decides, so a texture cut into
// bands of rows gives the blocks of the whole.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t CMP_BYTE;
typedef uint32_t CMP_DWORD;
typedef float CMP_FLOAT;
typedef bool CMP_BOOL;
typedef size_t CMP_DWORD_PTR;

enum CMP_FORMAT : uint32_t {
    CMP_FORMAT_Unknown = 0,
    // uncompressed sources
    CMP_FORMAT_RGBA_8888,
    CMP_FORMAT_BGRA_8888,
    CMP_FORMAT_RGB_888,
    CMP_FORMAT_BGR_888,
    CMP_FORMAT_RG_8,
    CMP_FORMAT_R_8,
    // compressed destinations (BC1 = DXT1, BC3 = DXT5)
    CMP_FORMAT_BC1,
    CMP_FORMAT_BC3,
    CMP_FORMAT_BC4,
    CMP_FORMAT_BC5,
    CMP_FORMAT_DXT1,
    CMP_FORMAT_DXT5,
    CMP_FORMAT_ETC2_RGB,
    CMP_FORMAT_ETC2_RGBA,
};

enum CMP_ERROR : int32_t {
    CMP_OK = 0,
    CMP_ABORTED = 1,                         // the progress callback asked to stop
    CMP_ERR_INVALID_SOURCE_TEXTURE = 2,      // null, wrong dwSize, zero size, bad pitch, short or missing buffer
    CMP_ERR_INVALID_DEST_TEXTURE = 3,        // same checks on the destination
    CMP_ERR_UNSUPPORTED_SOURCE_FORMAT = 4,
    CMP_ERR_UNSUPPORTED_DEST_FORMAT = 5,
    CMP_ERR_SIZE_MISMATCH = 8,               // source and destination sizes differ
    CMP_ERR_GENERIC = 29,                    // bad compress options
};

struct CMP_Texture {
    CMP_DWORD dwSize = 0;                    // sizeof(CMP_Texture) (48)
    CMP_DWORD dwWidth = 0;
    CMP_DWORD dwHeight = 0;
    CMP_DWORD dwPitch = 0;                   // source row stride in bytes; 0 = tightly packed
    CMP_FORMAT format = CMP_FORMAT_Unknown;
    CMP_FORMAT transcodeFormat = CMP_FORMAT_Unknown;  // unused
    CMP_BYTE nBlockHeight = 4;                        // unused: blocks are 4x4
    CMP_BYTE nBlockWidth = 4;
    CMP_BYTE nBlockDepth = 1;
    CMP_DWORD dwDataSize = 0;                // bytes at pData
    CMP_BYTE* pData = nullptr;
    void* pMipSet = nullptr;                 // unused
};
static_assert(sizeof(CMP_Texture) == 48, "CMP_Texture keeps Compressonator's size");

struct CMP_CompressOptions {
    CMP_DWORD dwSize = 0;                    // sizeof(CMP_CompressOptions) (1528)
    CMP_FLOAT fquality = 0.05f;              // 0..1, checked; the encoders have one setting
    CMP_DWORD dwnumThreads = 0;              // accepted; work always runs on the calling thread
    CMP_BOOL bDisableMultiThreading = false; // accepted, see dwnumThreads
    CMP_DWORD dwmodeMask = 0xCF;             // BC7 mode mask: accepted, no BC7 here
    CMP_BYTE reserved[1508] = {};            // the rest of Compressonator's options, ignored
};
static_assert(sizeof(CMP_CompressOptions) == 1528, "CMP_CompressOptions keeps Compressonator's size");

// Progress in percent (0..100) after each row of blocks; returning true stops
// the conversion with CMP_ABORTED. The user values are passed as 0.
typedef bool (*CMP_Feedback_Proc)(CMP_FLOAT fProgress, CMP_DWORD_PTR pUser1, CMP_DWORD_PTR pUser2);

// Bytes a texture of this format and size occupies: dwPitch x dwHeight for an
// uncompressed texture with a pitch, width x height x bytes per pixel without,
// blocks x block bytes for a compressed one. 0 for a null texture, a wrong
// dwSize, a zero side, an unknown format or a size beyond 32 bits.
CMP_DWORD CMP_CalculateBufferSize(const CMP_Texture* pTexture);

// Compresses the uncompressed source into the compressed destination (same
// width and height). pOptions may be null (defaults); feedback may be null.
// On any error nothing is promised about the destination bytes.
CMP_ERROR CMP_ConvertTexture(CMP_Texture* pSourceTexture, CMP_Texture* pDestTexture,
                             const CMP_CompressOptions* pOptions, CMP_Feedback_Proc pFeedbackProc);
