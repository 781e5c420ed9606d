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
constexpr std::string_view kHeader = "assetmill made 1\n";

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

// Reads one number and the blank after it; false when there is none.
template <typename T>
bool take_number(std::string_view& line, T& value)
{
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
        return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()) + 1);
    return true;
}

// One line without its line feed: the output's time and size, the count of
// sources, four numbers per source, then the name. False when it is not one.
bool parse_line(std::string_view line, std::string& name, uint64& output_time, int64& output_size,
                std::vector<made_source>& sources)
{
    uint64 count = 0;
    if (!take_number(line, output_time) || !take_number(line, output_size) || !take_number(line, count))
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
                 const std::vector<made_source>& sources)
{
    text += std::to_string(output_time) + ' ' + std::to_string(output_size) + ' ' + std::to_string(sources.size());
    for (const made_source& source : sources) {
        text += ' ' + std::to_string(source.last_write_time) + ' ' + std::to_string(source.change_time) + ' ' +
                std::to_string(source.size) + ' ' + std::to_string(source.inode);
    }
    text += ' ';
    text += name;
    text += '\n';
}

// Appends text to the file at path; false when it cannot be written whole.
bool append_to_file(const jxpath& path, const std::string& text)
{
    jxsysfile file;
    if (!file.Open(path, jxsysfile::kModeAppendText))
        return false;
    const bool written = file.WriteRaw(text.data(), text.size()) == text.size() && file.Flush();
    file.Close();
    return written;
}

}  // namespace

made_records::folder_records made_records::Load(const jxpath& folder)
{
    folder_records records;
    jxlist<uint8> bytes;
    const int64 read = jxsysfile::ReadFile(folder + kMadeRecordsName, bytes, 0, 0);
    if (read == jxsysfile::kNothingToRead) {
        records.exists = true;
        records.rewrite = true;  // an empty file gets its first line
        return records;
    }
    if (read <= 0)
        return records;  // none yet (or unreadable: written anew when an output is made)
    records.exists = true;
    const std::string_view text(reinterpret_cast<const char*>(bytes.items), bytes.count);
    if (text.substr(0, kHeader.size()) != kHeader) {
        records.rewrite = true;  // not a file of this form: none of its lines is taken
        return records;
    }
    uint64 lines = 0;
    std::string name;
    for (size_t at_line = kHeader.size(); at_line < text.size();) {
        const size_t end = text.find('\n', at_line);
        if (end == std::string_view::npos)
            break;  // a line cut short by a stopped run
        ++lines;
        record entry;
        if (parse_line(text.substr(at_line, end - at_line), name, entry.output_time, entry.output_size,
                       entry.sources))
            records.records.insert_or_assign(std::move(name), std::move(entry));
        at_line = end + 1;
    }
    // A last line cut short would run into the next line appended.
    records.rewrite = text.back() != '\n' || lines > 2 * records.records.size() + kSupersededSlack;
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
                                   const jxlist<jxsysfile_identity>& sources_now)
{
    const uint64 start = name_start(output);
    const std::string name = name_key(output, start);
    std::unique_lock<std::mutex> lock(mutex_);
    const folder_records& folder = FolderOf(output, start, lock);
    const auto found = folder.records.find(name);
    if (found == folder.records.end())
        return made_verdict::unknown;
    const record& made = found->second;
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
                          const jxlist<jxsysfile_identity>& sources)
{
    if (!written.exists || written.folder)
        return;
    record entry{written.last_write_time, written.size, {}};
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
    std::string text;
    const jxsysfile_failure_watch failure;
    bool written_whole = false;
    if (records.rewrite || !records.exists) {
        text = kHeader;
        for (const auto& [key, made] : records.records)
            append_line(text, key, made.output_time, made.output_size, made.sources);
        jxlist<uint8> bytes;
        bytes.AppendRange(reinterpret_cast<const uint8*>(text.data()), text.size());
        written_whole = jxsysfile::WriteFile(path, bytes);
        records.exists = records.exists || written_whole;
        records.rewrite = !written_whole;
    } else {
        append_line(text, name, entry.output_time, entry.output_size, entry.sources);
        written_whole = append_to_file(path, text);
    }
    if (written_whole)
        return;
    records.rewrite = true;  // the next output's record writes the file whole, this one's too
    if (records.told)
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

bool output_is_up_to_date(const jxpath& output, const jxlist<jxpath>& sources, uint32 verbose_mode,
                          const jxlist<jxpath>& companions)
{
    jxlist<jxsysfile_identity> found;
    uint64 source_time = 0;
    for (const jxpath& source : sources) {
        const jxsysfile_identity identity = jxsysfile::GetIdentity(source);
        if (identity.exists && !identity.folder)
            source_time = std::max(source_time, identity.last_write_time);
        found.Append(identity);
    }
    for (const jxpath& companion : companions) {
        if (jxsysfile::GetLastWriteTime(companion) <= source_time)
            return false;
    }
    const jxsysfile_identity made = jxsysfile::GetIdentity(output);
    if (!made.exists || made.folder)
        return false;
    switch (made_outputs.Compare(output, made, found)) {
    case made_verdict::same:
        break;
    case made_verdict::unknown:
    case made_verdict::output_changed:
        if (made.last_write_time <= source_time)
            return false;
        made_outputs.Record(output, made, found);
        break;
    case made_verdict::sources_changed:
        return false;
    }
    if (verbose_mode >= 2)
        jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    return true;
}

bool output_is_up_to_date(const jxpath& input, const jxpath& output, uint32 verbose_mode)
{
    jxlist<jxpath> sources;
    sources.Append(input);
    return output_is_up_to_date(output, sources, verbose_mode);
}

copy_state copy_state_of(const jxpath& input, const jxpath& output)
{
    jxlist<jxsysfile_identity> sources;
    sources.Append(jxsysfile::GetIdentity(input));
    const jxsysfile_identity copy = jxsysfile::GetIdentity(output);
    const made_verdict verdict = made_outputs.Compare(output, copy, sources);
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
    made_outputs.Record(output, copy, sources);
    return copy_state::up_to_date;
}

}  // namespace jx
