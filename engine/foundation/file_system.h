// file_system.h: jxsysfile, all file and folder access of the engine on
// jxpath names: existence, folders, copies, sizes, last-write times, whole
// files, UTF-8 text, listings, and a small open-file holder.
// Uses foundation (lists, strings, paths, worker threads); the system through
// the platform layer. Nothing here logs: results say what happened.
//
// Names use '/' or '\' as separators. A name is handed to the system as
// UTF-8 with '/' separators; a name of more than 1023 units, or one holding
// a zero unit, is refused (the operation's failure result), never cut. A
// name found on disk that holds a '\' (an ordinary character there) would be
// handed back as another path: the listings leave it out.
// Existing names are found without regard to ASCII case; '*' and '?' are
// ordinary characters except in the patterns of ListFiles.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

namespace jxplatform {
class file_replacement;
}

// A folder that a listing found but the system would not list (no
// permission, no memory, too many open files, an I/O error), and why. A
// folder that does not exist is none: its listing is empty.
struct jxsysfile_unreadable_folder {
    jxpath folder;    // as the listing names it
    string8u reason;  // the system's words ("Permission denied")
};

// What tells one state of a file or folder from another (see
// jxsysfile::GetIdentity): equal identities mean the entry was not written
// to, replaced, touched or removed in between.
struct jxsysfile_identity {
    bool exists = false;
    bool folder = false;
    uint64 last_write_time = 0;  // 100 ns units since 1601-01-01, folders too
    uint64 change_time = 0;      // of the entry's status (any write, rename or new time)
    int64 size = 0;
    uint64 device = 0;
    uint64 inode = 0;

    bool operator==(const jxsysfile_identity&) const = default;
};

class jxsysfile {
public:
    // Result codes of the integer-valued operations.
    static constexpr int64 kEmptyPath = -1;     // also: no open stream
    static constexpr int64 kCannotOpen = -2;
    static constexpr int64 kNothingToRead = -3; // offset at or beyond the end
    static constexpr int64 kShortRead = -5;
    static constexpr int64 kNoMemory = -6;      // the heap refused a buffer of the file's size

    // Longest name handed to the system, in units (trailing separators not
    // counted). The folder of a listing is held to it, not its pattern.
    static constexpr uint64 kMaxPathUnits = 1023;

    // Open modes of the holder.
    static constexpr uint32 kModeRead = 0;             // "rb"
    static constexpr uint32 kModeWrite = 1;            // "wb"
    static constexpr uint32 kModeWriteText = 2;        // "wt" (LF line ends)
    static constexpr uint32 kModeAppendText = 3;       // "a+t" (LF line ends)
    static constexpr uint32 kModeReadWrite = 4;        // "r+b"
    static constexpr uint32 kModeCreateReadWrite = 5;  // "w+b"

    // Results of the UTF conversions.
    static constexpr int32 kUtfOk = 0;
    static constexpr int32 kUtfCutShort = 1;   // the input ends inside a sequence or pair
    static constexpr int32 kUtfInvalid = 3;    // ill-formed input

    // ---- Whole files and folders ----

    // True when every operation refuses the name for its length: more than
    // kMaxPathUnits units, trailing separators not counted.
    static bool IsTooLong(const jxpath& path);

    // False for an empty path (trailing separators removed first); true when
    // a file or folder of that name exists.
    static bool Exists(const jxpath& path);
    // True when a folder of that name exists (found as Exists finds it).
    static bool IsFolder(const jxpath& path);
    // True when something of that name exists that is neither a regular file
    // nor a folder: a named pipe, a socket or a device. No read opens one
    // (the read fails at once, as for a file that cannot be opened).
    static bool IsSpecialFile(const jxpath& path);
    // True when a folder of that name exists or was made now (one level; the
    // parent must exist). False when a file has that name.
    static bool CreateFolder(const jxpath& path);
    // Removes an empty folder.
    static bool DeleteFolder(const jxpath& path);
    // The absolute path of a folder as the system reaches it, for telling
    // whether two folders are the same or one lies inside the other: for the
    // part that exists, links, "." and ".." resolved and names as spelled on
    // disk (found without regard to ASCII case); the components still to be
    // made follow as given. '/' separators, no trailing '/'. Empty for a
    // refused path or when an existing component is a file.
    static jxpath AbsoluteFolderPath(const jxpath& folder);
    // The path of an existing file or folder with its names spelled as on
    // disk (found as Exists finds them), for naming it in a message: still
    // relative where it was, '/' separators, a trailing '/' kept. The path
    // as given when nothing of that name exists or the path is refused.
    static jxpath SpelledOnDisk(const jxpath& path);
    // Whether path lies in folder or below it as the names read: '/' and
    // '\' separate, "." and ".." are taken away by the names themselves (a
    // ".." that would climb above the root stays at the root), ASCII case is
    // ignored, and a relative name starts at the working folder where the
    // other is absolute. Links are not followed and nothing need exist: for
    // telling where a name found inside content leads before anything is
    // read through it.
    static bool LiesWithin(const jxpath& path, const jxpath& folder);
    // Whether a name found inside content, starting at start (a folder path
    // ending in a separator; empty: the working folder), leads out of folder:
    // an absolute name, or one that climbs with "..", that does not lie in
    // folder (LiesWithin). A relative name without ".." stays below start.
    static bool LeadsOutOf(const jxpath& start, const jxpath& name, const jxpath& folder);
    // Deletes a file.
    static bool DeleteFile(const jxpath& path);
    // Copies a file, overwriting the target; the copy keeps the source's
    // last-write time and gets its permissions masked by the umask, as cp
    // gives them. A failed copy leaves the target as it was.
    static bool CopyFile(const jxpath& from, const jxpath& to);
    // Size in bytes; kEmptyPath, or kCannotOpen (folders, named pipes,
    // sockets and devices included).
    static int64 GetFileSize(const jxpath& path);
    // Last-write time in 100 ns units since 1601-01-01 UTC; 0 when the path
    // is not a file that can be opened.
    static uint64 GetLastWriteTime(const jxpath& path);
    // The identity of the file or folder of that name (found as Exists finds
    // it, trailing separators removed): its times, size and place on disk;
    // exists false for none.
    static jxsysfile_identity GetIdentity(const jxpath& path);
    // Sets the last-write time of an existing file (the unit of
    // GetLastWriteTime); false when the path is not a file or the time
    // cannot be set.
    static bool SetLastWriteTime(const jxpath& path, uint64 time);
    // Removes the temporary files that whole-file writes of a process which
    // no longer runs (a run that was killed) left in folder; those of a
    // running process, this one included, stay. The number removed.
    static uint64 RemoveStaleTemporaryFiles(const jxpath& folder);
    // Reads from offset up to max_length bytes (0: to the end) into out,
    // which is sized once to the count (a large read goes in pieces on the
    // worker threads). Returns the count, or kEmptyPath,
    // kCannotOpen, kNothingToRead (offset at the end: out untouched; beyond
    // the end: out emptied), kShortRead (out emptied) or kNoMemory (out
    // emptied; jxsysmemory::Refused tells the size).
    static int64 ReadFile(const jxpath& path, jxlist<uint8>& out, uint64 offset, uint64 max_length);
    // Reads the file's first head_length bytes, and the whole file only when
    // it is longer and whole(those bytes) says they show a file of the
    // reader's kind: a file that is none costs its first bytes, whatever its
    // size. out then holds those bytes alone (which the reader refuses as it
    // would refuse the whole file). Results as ReadFile's.
    static int64 ReadFileWhen(const jxpath& path, jxlist<uint8>& out, uint64 head_length,
                              const jxfunction<bool(const jxlist<uint8>&)>& whole);
    // The whole file as text: UTF-8 (optional byte-order mark), or Latin-1 up
    // to the first zero byte when it is not well-formed UTF-8. Returns out's
    // length, or -1 (out empty) for a missing or empty file.
    static int64 ReadTextFile(const jxpath& path, string8& out);
    // Replaces the file with data (through a temporary name and a rename).
    static bool WriteFile(const jxpath& path, const jxlist<uint8>& data);
    // Writes text as UTF-8 without byte-order mark; false, writing nothing,
    // when the text ends in a high surrogate.
    static bool WriteTextFile(const jxpath& path, const string8& text);

    // ---- Private files ----
    // What a program keeps for itself in a tree it writes is read and
    // appended to only when the name alone reaches a regular file: not a
    // symbolic link, nor a file with another name elsewhere (see
    // jxplatform::private_file). WriteFile replaces whatever else holds the
    // name but a folder.

    // What ReadPrivateFile found.
    enum class private_file_state {
        read,         // out holds the file
        missing,      // nothing of that name
        not_private,  // a link, a folder, a special file or a file of several names: not read (no failure)
        failed,       // could not be read (the failure watches are told why)
    };
    // Reads the whole private file at path into out (emptied first).
    static private_file_state ReadPrivateFile(const jxpath& path, std::string& out);
    // Appends text to the private file at path; false (the failure watches
    // are told why) when there is none, when the name holds anything else,
    // or when the text cannot be written whole.
    static bool AppendPrivateFile(const jxpath& path, std::string_view text);

    // ---- Listings ----

    // Names of the files (not folders) in folder matching pattern ("*.png":
    // '*' and '?' wildcards, ASCII case ignored). Names with a character
    // above U+00FF or a '\' are left out. Without keep_extension a name is cut at its
    // last '.' unless that is its first character. With sort the names are
    // in ascending unsigned byte order (a prefix first); without, they come
    // in byte order of the names on disk.
    static jxlist<string8u> ListFiles(const jxpath& folder, const jxpath& pattern,
                                      bool keep_extension, bool sort);
    static jxlist<string8u> ListFiles(const jxpath& folder, const jxstring_view& pattern,
                                      bool keep_extension, bool sort);
    // As above, and besides appends to left_out the whole names (extension
    // kept) of the matching files that the list leaves out, in byte order of
    // the names on disk: names with a character above U+00FF or a '\' as
    // their 16-bit text, and names that are not UTF-8 with each byte as one
    // unit (so all their units are below 256). A folder the system would not list gives
    // an empty list and is appended to unreadable (when given).
    static jxlist<string8u> ListFiles(const jxpath& folder, const jxpath& pattern,
                                      bool keep_extension, bool sort, jxlist<string8>& left_out,
                                      jxlist<jxsysfile_unreadable_folder>* unreadable = nullptr);
    // The folders below folder (which ends in '/'), down to levels levels, in
    // pre-order, names sorted per level, each as folder + name + '/'. Names
    // beginning with '.', and names holding a '\' (with all below them), are
    // left out; a folder that is its own ancestor (through a link) is listed
    // but not descended into.
    static jxlist<jxpath> ListFolderTree(const jxpath& folder, uint32 levels);
    // As above, and besides appends to left_out the folders of the walk
    // whose names are not UTF-8, which no engine name can hold (nor anything
    // below them is listed): each as folder + name + '/', the name's bytes
    // each one unit, in the order the walk meets them. The folders of the
    // walk (folder itself included) that the system would not list, whose
    // subfolders are then missing from the list, are appended to unreadable
    // (when given) in the order the walk meets them, and the UTF-8 folders
    // whose names hold a '\' to backslash_named (when given), each as folder
    // + name + '/', also where the name begins with '.' ("..\d" is no
    // hidden folder but a path, to a reader that takes '\' for '/').
    static jxlist<jxpath> ListFolderTree(const jxpath& folder, uint32 levels, jxlist<jxpath>& left_out,
                                         jxlist<jxsysfile_unreadable_folder>* unreadable = nullptr,
                                         jxlist<jxpath>* backslash_named = nullptr);

    // ---- Text conversions ----

    // Appends the UTF-16 units of UTF-8 bytes (a leading byte-order mark
    // skipped). kUtfCutShort when the input ends inside a sequence,
    // kUtfInvalid for an ill-formed sequence; units decoded so far stay.
    static int32 Utf8ToUtf16(const uint8* begin, const uint8* end, string8& out, bool replace_invalid);
    // Appends the UTF-8 bytes of the units. kUtfCutShort when the text ends
    // in a high surrogate; a lone surrogate is kUtfInvalid, or with lenient
    // written as its three-byte form.
    static int32 Utf16ToUtf8(const string8& text, jxlist<uint8>& out, bool lenient);

    // ---- Holder ----

    explicit jxsysfile(std::FILE* handle = nullptr) : handle(handle) {}

    // Closes the held stream first; false for an empty path, an unknown
    // mode, a folder, anything but a regular file for the reading modes, or
    // when the open fails. The open never waits (a named pipe is refused,
    // for writing too when it has no reader).
    bool Open(const jxpath& path, uint32 mode);
    // kEmptyPath without a stream. A buffer shorter than n becomes n zero
    // bytes; up to n bytes are read into its start (its length stays).
    int64 Read(jxlist<uint8>& buffer, uint64 n);
    // kEmptyPath without a stream, else the count read.
    int64 ReadRaw(void* destination, uint64 n);
    // The count written; 0 without a stream.
    uint64 WriteRaw(const void* data, uint64 n);
    // Hands what the stream buffers to the system; false without a stream or
    // when that fails.
    bool Flush();
    // The held stream (for readers that take a FILE*).
    std::FILE* GetHandle() const { return handle; }
    // Closes the held stream, if any.
    void Close();

    // Not closed on destruction: the owner calls Close.
    std::FILE* handle = nullptr;
};

// Why file operations failed, for the line that reports the failure: while
// it lives, a watch keeps the reason the system gave ("No space left on
// device") for the first operation of jxsysfile's whole files and folders or
// of a jxsysfile_replacement, on the constructing thread, that failed with
// one (the holder's streams, which are the log's, are not watched). Made
// right around the operation that a line reports, so that nothing else that
// fails is taken for its cause. Watches nest: each sees the failures of its
// own lifetime. The pieces of a large ReadFile read on worker threads, and
// the writes of a replacement made on another thread (told again by its
// Commit), count for the calling thread.
class jxsysfile_failure_watch {
public:
    jxsysfile_failure_watch();
    ~jxsysfile_failure_watch();
    jxsysfile_failure_watch(const jxsysfile_failure_watch&) = delete;
    jxsysfile_failure_watch& operator=(const jxsysfile_failure_watch&) = delete;

    // The system's error number (ENOSPC, EIO, ...); 0 when no failure with a
    // reason was seen.
    int32 Error() const { return error_; }
    // The system's words for it ("Input/output error"); empty without one.
    string8u Reason() const;
    // ": " and the words, or empty: what a failure line puts after its own
    // text, so that "(sound file save 'a.tsb' failed. errors=3)" becomes
    // "(sound file save 'a.tsb' failed: No space left on device. errors=3)".
    // Also empty when the error is except (a line that says "not found"
    // passes ENOENT, whose words would only repeat it).
    string8u Suffix(int32 except = 0) const;

    // Gives error (ignored when 0) to every watch of the calling thread that
    // has none yet.
    static void Note(int32 error);

private:
    int32 error_ = 0;
    jxsysfile_failure_watch* outer_ = nullptr;
};

// A file replaced whole but written piece by piece, for content too large to
// hold at once: as WriteFile, under a temporary name beside the target,
// renamed into place by Commit; dropped (the old file stays) when Commit is
// not reached or a write failed.
class jxsysfile_replacement {
public:
    jxsysfile_replacement();
    ~jxsysfile_replacement();
    jxsysfile_replacement(const jxsysfile_replacement&) = delete;
    jxsysfile_replacement& operator=(const jxsysfile_replacement&) = delete;

    // False for a name WriteFile refuses, or when the temporary file cannot
    // be made.
    bool Open(const jxpath& path);
    // Appends count bytes.
    bool Append(const uint8* data, uint64 count);
    // Writes count bytes at position, over bytes appended before (anything
    // else fails the file).
    bool WriteAt(uint64 position, const uint8* data, uint64 count);
    // True when the file was put in place.
    bool Commit();

private:
    std::unique_ptr<jxplatform::file_replacement> file_;
};

}  // namespace jx
