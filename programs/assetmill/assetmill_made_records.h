// assetmill_made_records.h: the up-to-date rule of conversions, and what
// each output was made from, kept beside the outputs, so that the rule sees
// a source that is put back with an older time (cp -p, touch -d, tar x,
// rsync -a) or replaced by another file of the same time and size, and an
// output made by another conversion or with other settings. Every output
// folder in which an output was written without errors holds the hidden file
// ".assetmill_made": one line per output (and one per companion of it, such
// as a text twin), with the output's last-write time and size as it was
// written, the number of the conversion that made it and the digest of the
// settings it was made with (assetmill_made_with.h), and the last-write
// time, status-change time, size and file number of each of its sources as
// the conversion found them before reading them. Lines are appended as
// outputs are made (the last line of an output counts), so a run that is
// stopped keeps what it finished; the file is written anew when superseded
// lines outnumber the others. It is read and appended to only as a regular
// file of its own (no link); anything else under its name is replaced.
// Uses foundation (paths, lists, files, log).
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "assetmill_made_with.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

// The name of the records file in an output folder.
constexpr jxstring_view kMadeRecordsName = ".assetmill_made";

// What the record of an output says of it now.
enum class made_verdict {
    unknown,          // no record: made before records were kept, or by hand
    made_differently, // made by another conversion, or with other settings
    output_changed,   // the output is not the file that was recorded
    sources_changed,  // the output is as made, a source is not (or one was added)
    same,             // the output and every source still there are as they were
};

// A source as a record keeps it. The device is left out: a tree on a shared
// file system is reached through a different device on every machine.
struct made_source {
    uint64 last_write_time = 0;
    uint64 change_time = 0;
    int64 size = 0;
    uint64 inode = 0;

    bool operator==(const made_source&) const = default;
};

class made_records {
public:
    // The verdict on output (its identity now) against sources (theirs now,
    // in the order they were recorded in). A recorded source that is gone
    // (the last ones of the list) counts for nothing: a map keeps the alpha
    // image it was made with. With wanted, a record made otherwise is
    // made_differently, whatever the files say; without, how it was made is
    // not compared.
    made_verdict Compare(const jxpath& output, const jxsysfile_identity& output_now,
                         const jxlist<jxsysfile_identity>& sources_now, const made_with* wanted);

    // Notes that output, whose identity is now written, was made with `with`
    // from sources as they were before the conversion read them. Nothing for
    // an output that does not exist or a source that did not. When the
    // records file cannot be written, an information line says so, once per
    // folder: "  (cannot note in '%s' what '%s' was made from%s: a later run
    // may convert it again)" with the file, the output and the system's
    // reason.
    void Record(const jxpath& output, const jxsysfile_identity& written, const jxlist<jxsysfile_identity>& sources,
                const made_with& with);

    // Forgets every folder's records read so far (tests that change files
    // between runs of one process).
    void Clear();

private:
    struct record {
        uint64 output_time = 0;
        int64 output_size = 0;
        made_with with;
        std::vector<made_source> sources;
    };
    struct folder_records {
        std::unordered_map<std::string, record> records;  // key: lower-cased file name, UTF-8
        bool rewrite = false;  // the file holds too many superseded lines, is of an earlier form, or is not ours
        bool exists = false;
        bool told = false;     // a write failed and was told (once per folder)
    };

    // The records of the folder of output (its first folder_length units),
    // read from its file on first use (the lock, held on entry and return,
    // is let go while the file is read).
    folder_records& FolderOf(const jxpath& output, uint64 folder_length, std::unique_lock<std::mutex>& lock);
    static folder_records Load(const jxpath& folder);

    std::mutex mutex_;
    std::unordered_map<std::u16string, folder_records> folders_;  // key: lower-cased folder
    jxpath last_folder_;                     // as last asked for
    folder_records* last_records_ = nullptr;  // its records
};

// The records of the run's output folders.
extern made_records made_outputs;

// The up-to-date rule of conversions: true when output, made with `with`, is
// up to date for sources (the input first, then what else the conversion
// reads, such as the alpha image a map merges), and so is each of its
// companions (a text twin, a scene summary), which are made from the same
// sources by the same conversion and have records of their own. A file is
// up to date with a record of it as it is, when every source is as it was
// when it was made, and it was made with `with`. A file without one (made
// before records were kept, or touched since) goes by its time: up to date
// when newer than every source (one that is gone counts for nothing), and it
// is then recorded as made from them as they are, with `with`; but never
// when its record says it was made otherwise. Logs "  (file '%s' is up to
// date)" at verbose mode 2 and above.
bool output_is_up_to_date(const jxpath& output, const jxlist<jxpath>& sources, const made_with& with,
                          uint32 verbose_mode, const jxlist<jxpath>& companions = jxlist<jxpath>());

// Whether output looks up to date for input alone, by the same rule, without
// comparing how it was made and without recording anything: for the checks
// that convert nothing themselves (the up-to-date line of a file a folder
// passes over, the scan of a place's files).
bool output_looks_up_to_date(const jxpath& input, const jxpath& output, uint32 verbose_mode);

// What a plain copy finds at its output.
enum class copy_state {
    due,                // copy now
    up_to_date,         // the copy is as made from the source as it is
    destination_newer,  // a file newer than the source, not known as its copy
};

// The rule of plain copies, which keep their source's time: up to date when
// the copy's record says that it and its source are as they were, due when
// the copy is as made but its source is not (changed forward or back); a
// copy's record holds whatever version made it. Without a record, or when the
// copy is not the file recorded: up to date when both times are equal (and
// recorded then), a counted error for the caller when the copy is newer,
// else due.
copy_state copy_state_of(const jxpath& input, const jxpath& output);

}  // namespace jx
