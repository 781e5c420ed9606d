#include "assetmill_made_records.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "assetmill_path_checks.h"
#include "jx/foundation/log.h"

namespace jx {

made_records made_outputs;

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// The first line of a records file: what it is, and the form of its lines.
constexpr std::string_view kHeader = "assetmill made 2\n";
// The form before conversions were numbered: its lines hold no conversion
// number and no settings digest; they are read as made by conversion 0, so
// that their outputs are made again once, and the file is written anew.
constexpr std::string_view kHeaderWithoutConversions = "assetmill made 1\n";

// A file is written anew once it holds more lines than this many per live
// record, plus this many.
constexpr uint64 kSupersededSlack = 16;

made_source made_source_of(const jxsysfile_identity& identity)
{
    return made_source{identity.last_write_time, identity.change_time, identity.size, identity.inode};
}

// Where the file name of a path begins: after its last separator at index 1
// or later (as jxpath::GetFileName takes it).
uint64 name_start(const jxpath& path)
{
    for (uint64 i = path.length; i > 1; --i) {
        if (path.data[i - 1] == '/' || path.data[i - 1] == '\\')
            return i;
    }
    return 0;
}

// The key of an output in its folder's records: its file name (from start),
// UTF-8, ASCII letters in lower case (names are found without regard to
// case).
std::string name_key(const jxpath& output, uint64 start)
{
    std::string key;
    key.reserve(output.length - start);
    for (uint64 i = start; i < output.length; ++i) {
        const uint16 unit = output.data[i];
        if (unit >= 0x80) {  // beyond ASCII: the path's own conversion
            jxpath name(output, start, output.length - start);
            name.ToLower();
            return std::string(name.ToUtf8().AsStringView());
        }
        key.push_back(static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit));
    }
    return key;
}

// Reads one number (in base) and the blank after it; false when there is
// none.
template <typename T>
bool take_number(std::string_view& line, T& value, int base = 10)
{
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value, base);
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
        return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()) + 1);
    return true;
}

// One line without its line feed: the output's time and size, (when
// with_conversion) the conversion's number and the settings digest in
// hexadecimal, the count of sources, four numbers per source, then the name.
// False when it is not one.
bool parse_line(std::string_view line, bool with_conversion, std::string& name, uint64& output_time,
                int64& output_size, made_with& with, std::vector<made_source>& sources)
{
    uint64 count = 0;
    with = made_with{};
    if (!take_number(line, output_time) || !take_number(line, output_size))
        return false;
    if (with_conversion && (!take_number(line, with.conversion) || !take_number(line, with.settings, 16)))
        return false;
    if (!take_number(line, count))
        return false;
    if (count > line.size() / 8)  // four numbers and their blanks each
        return false;
    sources.resize(count);
    for (made_source& source : sources) {
        if (!take_number(line, source.last_write_time) || !take_number(line, source.change_time) ||
            !take_number(line, source.size) || !take_number(line, source.inode))
            return false;
    }
    if (line.empty())
        return false;
    name.assign(line);
    return true;
}

void append_line(std::string& text, const std::string& name, uint64 output_time, int64 output_size,
                 const made_with& with, const std::vector<made_source>& sources)
{
    char settings[17];
    const auto written = std::to_chars(settings, settings + sizeof settings, with.settings, 16);
    text += std::to_string(output_time) + ' ' + std::to_string(output_size) + ' ' + std::to_string(with.conversion) +
            ' ' + std::string(settings, written.ptr) + ' ' + std::to_string(sources.size());
    for (const made_source& source : sources) {
        text += ' ' + std::to_string(source.last_write_time) + ' ' + std::to_string(source.change_time) + ' ' +
                std::to_string(source.size) + ' ' + std::to_string(source.inode);
    }
    text += ' ';
    text += name;
    text += '\n';
}

}  // namespace

made_records::folder_records made_records::Load(const jxpath& folder)
{
    folder_records records;
    std::string text;
    switch (jxsysfile::ReadPrivateFile(folder + kMadeRecordsName, text)) {
    case jxsysfile::private_file_state::read:
        break;
    case jxsysfile::private_file_state::missing:
        return records;  // none yet
    case jxsysfile::private_file_state::not_private:
        // A link (or anything but a file of its own): never read through,
        // and replaced by a file of its own when the first output is noted.
        records.exists = true;
        records.rewrite = true;
        return records;
    case jxsysfile::private_file_state::failed:
        return records;  // unreadable: written anew when an output is made
    }
    records.exists = true;
    const bool numbered = text.substr(0, kHeader.size()) == kHeader;
    if (!numbered && text.substr(0, kHeaderWithoutConversions.size()) != kHeaderWithoutConversions) {
        records.rewrite = true;  // empty, or not a file of this form: none of its lines is taken
        return records;
    }
    uint64 lines = 0;
    std::string name;
    for (size_t at_line = kHeader.size(); at_line < text.size();) {
        const size_t end = text.find('\n', at_line);
        if (end == std::string::npos)
            break;  // a line cut short by a stopped run
        ++lines;
        record entry;
        if (parse_line(std::string_view(text).substr(at_line, end - at_line), numbered, name, entry.output_time,
                       entry.output_size, entry.with, entry.sources))
            records.records.insert_or_assign(std::move(name), std::move(entry));
        at_line = end + 1;
    }
    // A last line cut short would run into the next line appended; lines of
    // the earlier form are written anew in this one.
    records.rewrite = !numbered || text.back() != '\n' || lines > 2 * records.records.size() + kSupersededSlack;
    return records;
}

made_records::folder_records& made_records::FolderOf(const jxpath& output, uint64 folder_length,
                                                     std::unique_lock<std::mutex>& lock)
{
    // The outputs of a folder come one after another: the last folder asked
    // for is found without a search.
    if (last_records_ != nullptr && last_folder_.length == folder_length &&
        (folder_length == 0 || std::memcmp(last_folder_.data, output.data, folder_length * sizeof(uint16)) == 0))
        return *last_records_;
    const jxpath folder(output, 0, folder_length);
    jxpath folded = folder;
    folded.ToLower();
    const std::u16string key = path_key(folded);
    auto found = folders_.find(key);
    if (found == folders_.end()) {
        // Read without the lock, so that other folders' outputs do not wait.
        lock.unlock();
        folder_records loaded = Load(folder);
        lock.lock();
        found = folders_.try_emplace(key, std::move(loaded)).first;
    }
    last_folder_ = folder;
    last_records_ = &found->second;
    return found->second;
}

made_verdict made_records::Compare(const jxpath& output, const jxsysfile_identity& output_now,
                                   const jxlist<jxsysfile_identity>& sources_now, const made_with* wanted)
{
    const uint64 start = name_start(output);
    const std::string name = name_key(output, start);
    std::unique_lock<std::mutex> lock(mutex_);
    const folder_records& folder = FolderOf(output, start, lock);
    const auto found = folder.records.find(name);
    if (found == folder.records.end())
        return made_verdict::unknown;
    const record& made = found->second;
    // Whatever the file is now, the settings or the conversion that made
    // its last recorded state are not those of this run: a file put in its
    // place by hand or a stopped run tells nothing better.
    if (wanted != nullptr && !(made.with == *wanted))
        return made_verdict::made_differently;
    if (!output_now.exists || output_now.folder || output_now.last_write_time != made.output_time ||
        output_now.size != made.output_size)
        return made_verdict::output_changed;
    // A source that is gone counts for nothing (a map keeps the alpha image
    // it was made with); one that was not there is a change.
    if (sources_now.count > made.sources.size())
        return made_verdict::sources_changed;
    for (uint64 i = 0; i < sources_now.count; ++i) {
        const jxsysfile_identity& source = sources_now.items[i];
        if (!source.exists || source.folder || !(made_source_of(source) == made.sources[i]))
            return made_verdict::sources_changed;
    }
    return made_verdict::same;
}

void made_records::Record(const jxpath& output, const jxsysfile_identity& written,
                          const jxlist<jxsysfile_identity>& sources, const made_with& with)
{
    if (!written.exists || written.folder)
        return;
    record entry{written.last_write_time, written.size, with, {}};
    for (const jxsysfile_identity& source : sources) {
        if (!source.exists || source.folder)
            return;
        entry.sources.push_back(made_source_of(source));
    }
    const uint64 start = name_start(output);
    const jxpath path = jxpath(output, 0, start) + kMadeRecordsName;
    const std::string name = name_key(output, start);

    std::unique_lock<std::mutex> lock(mutex_);
    folder_records& records = FolderOf(output, start, lock);
    records.records[name] = entry;
    const jxsysfile_failure_watch failure;
    if (!records.rewrite && records.exists) {
        std::string line;
        append_line(line, name, entry.output_time, entry.output_size, entry.with, entry.sources);
        if (jxsysfile::AppendPrivateFile(path, line))
            return;
        // Gone, or replaced by something that is not a file of its own since
        // it was read: written anew, in place of whatever holds the name.
    }
    std::string text(kHeader);
    for (const auto& [key, made] : records.records)
        append_line(text, key, made.output_time, made.output_size, made.with, made.sources);
    jxlist<uint8> bytes;
    bytes.AppendRange(reinterpret_cast<const uint8*>(text.data()), text.size());
    const bool written_whole = jxsysfile::WriteFile(path, bytes);
    records.exists = records.exists || written_whole;
    records.rewrite = !written_whole;  // when it failed, the next output's record writes the file whole
    if (written_whole || records.told)
        return;
    records.told = true;
    jxlog_info(kTag, "  (cannot note in '%s' what '%s' was made from%s: a later run may convert it again)\n",
               shortened_for_log(path), shortened_for_log(output), failure.Suffix());
}

void made_records::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
    last_records_ = nullptr;
}

namespace {

// The identities of sources now, and the latest last-write time of those
// that exist.
jxlist<jxsysfile_identity> identities_of(const jxlist<jxpath>& sources, uint64& source_time)
{
    jxlist<jxsysfile_identity> found;
    source_time = 0;
    for (const jxpath& source : sources) {
        const jxsysfile_identity identity = jxsysfile::GetIdentity(source);
        if (identity.exists && !identity.folder)
            source_time = std::max(source_time, identity.last_write_time);
        found.Append(identity);
    }
    return found;
}

// A file of a conversion that is up to date by its time alone, to be
// recorded once every file of the conversion is found up to date.
struct taken_by_time {
    const jxpath* path;
    jxsysfile_identity identity;
};

// Whether the file at path (an output or a companion) is up to date for
// sources (found, the latest of whose times is source_time), by the rule of
// output_is_up_to_date; one that is so by its time alone is added to by_time.
bool file_is_up_to_date(const jxpath& path, const jxlist<jxsysfile_identity>& found, uint64 source_time,
                        const made_with* with, jxlist<taken_by_time>& by_time)
{
    const jxsysfile_identity made = jxsysfile::GetIdentity(path);
    if (!made.exists || made.folder)
        return false;
    switch (made_outputs.Compare(path, made, found, with)) {
    case made_verdict::same:
        return true;
    case made_verdict::unknown:
    case made_verdict::output_changed:
        if (made.last_write_time <= source_time)
            return false;
        by_time.Append(taken_by_time{&path, made});
        return true;
    case made_verdict::made_differently:
    case made_verdict::sources_changed:
        break;
    }
    return false;
}

}  // namespace

bool output_is_up_to_date(const jxpath& output, const jxlist<jxpath>& sources, const made_with& with,
                          uint32 verbose_mode, const jxlist<jxpath>& companions)
{
    uint64 source_time = 0;
    const jxlist<jxsysfile_identity> found = identities_of(sources, source_time);
    jxlist<taken_by_time> by_time;
    if (!file_is_up_to_date(output, found, source_time, &with, by_time))
        return false;
    for (const jxpath& companion : companions) {
        if (!file_is_up_to_date(companion, found, source_time, &with, by_time))
            return false;
    }
    for (const taken_by_time& file : by_time)
        made_outputs.Record(*file.path, file.identity, found, with);
    if (verbose_mode >= 2)
        jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    return true;
}

bool output_looks_up_to_date(const jxpath& input, const jxpath& output, uint32 verbose_mode)
{
    jxlist<jxpath> sources;
    sources.Append(input);
    uint64 source_time = 0;
    const jxlist<jxsysfile_identity> found = identities_of(sources, source_time);
    jxlist<taken_by_time> by_time;
    if (!file_is_up_to_date(output, found, source_time, nullptr, by_time))
        return false;
    if (verbose_mode >= 2)
        jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    return true;
}

copy_state copy_state_of(const jxpath& input, const jxpath& output)
{
    // A copy is its source's bytes, whichever version made it: its record
    // is taken whatever conversion it names.
    const made_with with = made_with_kind(conversion_kind::copy);
    jxlist<jxsysfile_identity> sources;
    sources.Append(jxsysfile::GetIdentity(input));
    const jxsysfile_identity copy = jxsysfile::GetIdentity(output);
    const made_verdict verdict = made_outputs.Compare(output, copy, sources, nullptr);
    if (verdict == made_verdict::same)
        return copy_state::up_to_date;
    if (verdict == made_verdict::sources_changed)
        return copy_state::due;
    const jxsysfile_identity& source = sources.items[0];
    const uint64 input_time = source.exists && !source.folder ? source.last_write_time : 0;
    const uint64 output_time = copy.exists && !copy.folder ? copy.last_write_time : 0;
    if (output_time > input_time)
        return copy_state::destination_newer;
    if (output_time != input_time || output_time == 0)
        return copy_state::due;
    made_outputs.Record(output, copy, sources, with);
    return copy_state::up_to_date;
}

}  // namespace jx
