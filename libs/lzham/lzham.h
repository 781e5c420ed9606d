// lzham.h: LZHAM stream codec (bitstream v1.x, zlib-compatible framing):
// the C interface subset the engine's compression front end calls, with the
// names, parameter structures, flags and status codes of the LZHAM library.
// Stand-alone: no engine dependency (the standard library and the system
// only). Every allocation goes through the memory callbacks
// (lzham_lib_set_memory_callbacks), malloc/free by default; only the helper
// threads' own stacks and thread records come from the system. The caller
// says how many helper threads a compression may use; a helper that cannot
// be started (lzham_lib_set_thread_start_callback) leaves its work to the
// threads that run, the calling thread at least, and the stream is the same.
// A C header: C and C++ programs include it alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char lzham_uint8;
typedef int32_t lzham_int32;
typedef uint32_t lzham_uint32;
typedef int lzham_bool;

enum
{
   LZHAM_MIN_DICT_SIZE_LOG2 = 15,
   LZHAM_MAX_DICT_SIZE_LOG2_X64 = 29,
   LZHAM_MAX_HELPER_THREADS = 64,
   LZHAM_DEFAULT_TABLE_UPDATE_RATE = 8,
   LZHAM_SLOWEST_TABLE_UPDATE_RATE = 1,
   LZHAM_FASTEST_TABLE_UPDATE_RATE = 20,
   LZHAM_MAX_SEED_BYTES = 0, // seed (preset dictionary) bytes are not supported
};

// ---- memory -----------------------------------------------------------------

// realloc(p, size): size 0 frees p and returns null; p null allocates.
typedef void* (*lzham_realloc_func)(void* p, size_t size, size_t* pActual_size, lzham_bool movable, void* pUser_data);
typedef size_t (*lzham_msize_func)(void* p, void* pUser_data);

// Routes every allocation of compressor and decompressor states and buffers
// through pRealloc (null restores malloc/free). Call before creating states.
void lzham_lib_set_memory_callbacks(lzham_realloc_func pRealloc, lzham_msize_func pMSize, void* pUser_data);

// ---- helper threads ---------------------------------------------------------
// (this codec's own, not the LZHAM library's)

// Asked before each start of a helper thread: a false answer refuses that
// start as the system would (no thread; its share goes to the threads that
// run). For tests of a process short of threads.
typedef lzham_bool (*lzham_thread_start_func)(void* pUser_data);

// Routes every helper thread start through pStart first (null: no callback,
// every start goes to the system). Call while no compression runs.
void lzham_lib_set_thread_start_callback(lzham_thread_start_func pStart, void* pUser_data);

// ---- compression ------------------------------------------------------------

typedef void* lzham_compress_state_ptr;

typedef enum
{
   LZHAM_COMP_LEVEL_FASTEST = 0,
   LZHAM_COMP_LEVEL_FASTER,
   LZHAM_COMP_LEVEL_DEFAULT,
   LZHAM_COMP_LEVEL_BETTER,
   LZHAM_COMP_LEVEL_UBER,
   LZHAM_TOTAL_COMP_LEVELS,
   LZHAM_COMP_LEVEL_FORCE_DWORD = 0xFFFFFFFF
} lzham_compress_level;

typedef enum
{
   LZHAM_COMP_STATUS_NOT_FINISHED = 0,
   LZHAM_COMP_STATUS_NEEDS_MORE_INPUT = 1,
   LZHAM_COMP_STATUS_HAS_MORE_OUTPUT = 2,
   LZHAM_COMP_STATUS_FIRST_SUCCESS_OR_FAILURE_CODE = 3,
   LZHAM_COMP_STATUS_SUCCESS = 3,
   LZHAM_COMP_STATUS_FIRST_FAILURE_CODE = 4,
   LZHAM_COMP_STATUS_FAILED = 4,
   LZHAM_COMP_STATUS_FAILED_INITIALIZING = 5,
   LZHAM_COMP_STATUS_INVALID_PARAMETER = 6,
   LZHAM_COMP_STATUS_OUTPUT_BUF_TOO_SMALL = 7,
   LZHAM_COMP_STATUS_FORCE_DWORD = 0xFFFFFFFF
} lzham_compress_status_t;

typedef enum
{
   LZHAM_COMP_FLAG_EXTREME_PARSING = 2,       // accepted, no effect
   LZHAM_COMP_FLAG_DETERMINISTIC_PARSING = 4, // output is always deterministic here
   LZHAM_COMP_FLAG_TRADEOFF_DECOMPRESSION_RATE_FOR_COMP_RATIO = 16,
   LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM = 32,
} lzham_compress_flags;

typedef enum
{
   LZHAM_NO_FLUSH = 0,
   LZHAM_SYNC_FLUSH = 2,
   LZHAM_FULL_FLUSH = 3,
   LZHAM_FINISH = 4,
   LZHAM_TABLE_FLUSH = 10
} lzham_flush_t;

typedef struct
{
   lzham_uint32 m_struct_size;       // sizeof(lzham_compress_params)
   lzham_uint32 m_dict_size_log2;    // 15..29
   lzham_compress_level m_level;     // 0..4
   lzham_uint32 m_table_update_rate; // 0 (default 8) or 1..20
   lzham_int32 m_max_helper_threads; // extra threads one call may use: 0..LZHAM_MAX_HELPER_THREADS, -1 one fewer than the CPUs of the process's affinity mask
   lzham_uint32 m_compress_flags;    // lzham_compress_flags
   lzham_uint32 m_num_seed_bytes;    // must be 0
   const void* m_pSeed_bytes;
   lzham_uint32 m_table_max_update_interval;
   lzham_uint32 m_table_update_interval_slow_rate;
} lzham_compress_params;

// Creates a compressor; null when the parameters are refused (struct size,
// dictionary size outside 15..29, level above 4, seed bytes, bad thread count).
lzham_compress_state_ptr lzham_lib_compress_init(const lzham_compress_params* pParams);

// Starts a new stream with the same parameters; returns the state (null on failure).
lzham_compress_state_ptr lzham_lib_compress_reinit(lzham_compress_state_ptr pState);

// Releases the state; returns the Adler-32 of the data compressed so far (0 for null).
lzham_uint32 lzham_lib_compress_deinit(lzham_compress_state_ptr pState);

// Streaming compression. On entry *pIn_buf_size / *pOut_buf_size are the
// available byte counts; on return the consumed / produced counts. With
// LZHAM_FINISH the stream is ended once all input is consumed; call again
// while the status is below LZHAM_COMP_STATUS_SUCCESS. A null state gives
// LZHAM_COMP_STATUS_INVALID_PARAMETER. At level 4, in a stream of at least
// one whole block (2^dict / 8 bytes, at most 512 KiB), the blocks after the
// first 64 KiB are parsed in 16 KiB segments on up to m_max_helper_threads
// extra threads, which the state keeps (waiting between blocks) until it is
// released; the stream is the same for every setting and every number of
// cores, and a helper that cannot be started leaves its work to the others.
lzham_compress_status_t lzham_lib_compress2(lzham_compress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                            lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_flush_t flush_type);

// As lzham_lib_compress2 with LZHAM_FINISH when no_more_input_bytes_flag, else LZHAM_NO_FLUSH.
lzham_compress_status_t lzham_lib_compress(lzham_compress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                           lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_bool no_more_input_bytes_flag);

// One-call compression into a buffer of *pDst_len bytes (set to the stream size).
lzham_compress_status_t lzham_lib_compress_memory(const lzham_compress_params* pParams, lzham_uint8* pDst_buf, size_t* pDst_len,
                                                  const lzham_uint8* pSrc_buf, size_t src_len, lzham_uint32* pAdler32);

// ---- decompression ----------------------------------------------------------

typedef void* lzham_decompress_state_ptr;

typedef enum
{
   LZHAM_DECOMP_STATUS_NOT_FINISHED = 0,
   LZHAM_DECOMP_STATUS_HAS_MORE_OUTPUT = 1,
   LZHAM_DECOMP_STATUS_NEEDS_MORE_INPUT = 2,
   LZHAM_DECOMP_STATUS_FIRST_SUCCESS_OR_FAILURE_CODE = 3,
   LZHAM_DECOMP_STATUS_SUCCESS = 3,
   LZHAM_DECOMP_STATUS_FIRST_FAILURE_CODE = 4,
   LZHAM_DECOMP_STATUS_FAILED_INITIALIZING = 4,
   LZHAM_DECOMP_STATUS_FAILED_DEST_BUF_TOO_SMALL = 5,
   LZHAM_DECOMP_STATUS_FAILED_EXPECTED_MORE_RAW_BYTES = 6, // also: the input ends inside the stream
   LZHAM_DECOMP_STATUS_FAILED_BAD_CODE = 7,
   LZHAM_DECOMP_STATUS_FAILED_ADLER32 = 8,
   LZHAM_DECOMP_STATUS_FAILED_BAD_RAW_BLOCK = 9,
   LZHAM_DECOMP_STATUS_FAILED_BAD_COMP_BLOCK_SYNC_CHECK = 10,
   LZHAM_DECOMP_STATUS_FAILED_BAD_ZLIB_HEADER = 11,
   LZHAM_DECOMP_STATUS_FAILED_NEED_SEED_BYTES = 12,
   LZHAM_DECOMP_STATUS_FAILED_BAD_SEED_BYTES = 13,
   LZHAM_DECOMP_STATUS_FAILED_BAD_SYNC_BLOCK = 14,
   LZHAM_DECOMP_STATUS_INVALID_PARAMETER = 15,
} lzham_decompress_status_t;

typedef enum
{
   LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED = 1, // decode straight into the caller's buffer (whole output at once)
   LZHAM_DECOMP_FLAG_COMPUTE_ADLER32 = 2,   // the trailer is verified whatever this flag says
   LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM = 4,
} lzham_decompress_flags;

typedef struct
{
   lzham_uint32 m_struct_size;       // sizeof(lzham_decompress_params)
   lzham_uint32 m_dict_size_log2;    // 15..29, as given to the compressor
   lzham_uint32 m_table_update_rate; // as given to the compressor
   lzham_uint32 m_decompress_flags;  // lzham_decompress_flags
   lzham_uint32 m_num_seed_bytes;    // must be 0
   const void* m_pSeed_bytes;
   lzham_uint32 m_table_max_update_interval;
   lzham_uint32 m_table_update_interval_slow_rate;
} lzham_decompress_params;

// Creates a decompressor; null when the parameters are refused.
lzham_decompress_state_ptr lzham_lib_decompress_init(const lzham_decompress_params* pParams);

// Resets a decompressor for a new stream, keeping its tables and buffers;
// returns the state, or null when the parameters are refused (the state
// stays valid and can be reinitialised or released).
lzham_decompress_state_ptr lzham_lib_decompress_reinit(lzham_decompress_state_ptr pState, const lzham_decompress_params* pParams);

// Releases the state; returns the Adler-32 of the data decoded so far (0 for null).
lzham_uint32 lzham_lib_decompress_deinit(lzham_decompress_state_ptr pState);

// Decompression. *pIn_buf_size: available bytes in, consumed bytes out.
// Unbuffered mode: pOut_buf is the whole output buffer, passed again unchanged
// on every call of the stream; *pOut_buf_size returns the bytes written so
// far. Buffered (streaming) mode: *pOut_buf_size is the room in, the bytes
// produced by this call out; call again while the status is below
// LZHAM_DECOMP_STATUS_SUCCESS. Statuses of 4 and above are final failures.
lzham_decompress_status_t lzham_lib_decompress(lzham_decompress_state_ptr pState, const lzham_uint8* pIn_buf, size_t* pIn_buf_size,
                                               lzham_uint8* pOut_buf, size_t* pOut_buf_size, lzham_bool no_more_input_bytes_flag);

// One-call decompression into a buffer of *pDst_len bytes (set to the bytes produced).
lzham_decompress_status_t lzham_lib_decompress_memory(const lzham_decompress_params* pParams, lzham_uint8* pDst_buf, size_t* pDst_len,
                                                      const lzham_uint8* pSrc_buf, size_t src_len, lzham_uint32* pAdler32);

#ifdef __cplusplus
} // extern "C"
#endif
