#include "jx/foundation/file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "jx/foundation/function.h"
#include "jx/foundation/path.h"
#include "jx/platform/platform_file.h"
#include "jx/platform/platform_system.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/work_threads.h"

namespace jx {

namespace {

// Bytes of a piece of a large file read by one task.
constexpr uint64 kReadPiece = uint64(4) << 20;

// The innermost failure watch of the calling thread.
thread_local jxsysfile_failure_watch* t_watch = nullptr;

// Tells the watches why the platform call just made failed; returns result.
template <class T>
T Failed(T result)
{
    jxsysfile_failure_watch::Note(jxplatform::last_file_error());
    return result;
}

// result, or when it is false, the same after telling the watches why.
bool Checked(bool result)
{
    return result ? true : Failed(false);
}

bool IsSeparator(uint16 u)
{
    return u == '/' || u == '\\';
}

void AppendUtf8(std::string& out, uint32 c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Hands a name over to the system: UTF-8, '\' turned into '/'. A name of
// more than limit units (trailing separators not counted) is refused rather
// than cut to a different name, and so is one holding a zero unit (the
// system would see only its start).
bool HandOver(const uint16* units, uint64 length, std::string& out,
              uint64 limit = jxsysfile::kMaxPathUnits)
{
    out.clear();
    uint64 counted = length;
    while (counted > 0 && IsSeparator(units[counted - 1]))
        --counted;
    if (length == 0 || counted > limit)
        return false;
    out.reserve(length);
    for (uint64 i = 0; i < length; ++i) {
        uint32 c = units[i];
        if (c == 0)
            return false;
        if (c == '\\') {
            c = '/';
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return true;
}

bool HandOver(const jxpath& path, std::string& out)
{
    return HandOver(path.data, path.length, out);
}

// Hands over a search text "folder/pattern": the limit applies to the folder
// part, up to the last separator, since the pattern is no path of its own.
bool HandOverSearch(const jxpath& search, std::string& out)
{
    uint64 folder_length = search.length;
    while (folder_length > 0 && !IsSeparator(search.data[folder_length - 1]))
        --folder_length;
    if (folder_length > 0 && !HandOver(search.data, folder_length, out))
        return false;
    return HandOver(search.data, search.length, out, search.length);
}

// The path without trailing separators.
uint64 TrimmedLength(const jxpath& path)
{
    uint64 n = path.length;
    while (n > 0 && IsSeparator(path.data[n - 1]))
        --n;
    return n;
}

// Decodes UTF-8 without looking for a byte-order mark (see Utf8ToUtf16).
int32 DecodeUtf8(const uint8* p, const uint8* end, string8& out, bool replace_invalid)
{
    while (p < end) {
        const uint8 lead = *p;
        uint64 length = 1;
        if (lead >= 0xFC)
            length = 6;
        else if (lead >= 0xF8)
            length = 5;
        else if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // Only a sequence cut short by the end of the input; the last
        // character of a well-formed text ends exactly at the end.
        if (static_cast<uint64>(end - p) < length)
            return jxsysfile::kUtfCutShort;
        if (lead < 0x80) {
            out.AppendUnit(lead);
            ++p;
            continue;
        }
        // Well-formed sequences only (Unicode table 3-7).
        if (lead < 0xC2 || lead > 0xF4)
            return jxsysfile::kUtfInvalid;
        uint8 low = 0x80, high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        if (p[1] < low || p[1] > high)
            return jxsysfile::kUtfInvalid;
        for (uint64 k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return jxsysfile::kUtfInvalid;
        }
        uint32 c = lead & (0xFF >> (length + 1));
        for (uint64 k = 1; k < length; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        p += length;
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            if (!replace_invalid)
                return jxsysfile::kUtfInvalid;
            out.AppendUnit(0xFFFD);
        } else if (c < 0x10000) {
            out.AppendUnit(static_cast<uint16>(c));
        } else {
            out.AppendUnit(static_cast<uint16>(0xD800 + ((c - 0x10000) >> 10)));
            out.AppendUnit(static_cast<uint16>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return jxsysfile::kUtfOk;
}

// A name from the system as 16-bit units; false when it is not UTF-8.
bool NameUnits(const std::string& name, string8& units)
{
    units.Clear();
    const uint8* begin = reinterpret_cast<const uint8*>(name.data());
    return DecodeUtf8(begin, begin + name.size(), units, false) == jxsysfile::kUtfOk;
}

// Whether a name found on disk holds a '\', which every operation would hand
// back to the system as a '/': such a name cannot be reached as it is.
bool HoldsBackslash(const string8& units)
{
    for (uint64 i = 0; i < units.length; ++i) {
        if (units.data[i] == '\\')
            return true;
    }
    return false;
}

std::string_view LastComponent(const std::string& search, std::string& folder)
{
    const size_t slash = search.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) at -O2
        return std::string_view(search);
    }
    folder = slash == 0 ? std::string("/") : search.substr(0, slash);
    return std::string_view(search).substr(slash + 1);
}

// Lists the entries of a folder matching a pattern; false when it cannot be
// read. A folder that exists but that the system would not list is appended,
// named as given, to unreadable (when given).
bool ListEntries(const std::string& folder, std::string_view pattern, const jxpath& named,
                 std::vector<jxplatform::folder_entry>& entries, jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    int error = 0;
    if (jxplatform::list_folder(folder, pattern, entries, &error))
        return true;
    if (unreadable != nullptr && error != ENOENT && error != ENOTDIR) {
        const std::string reason = jxplatform::error_text(error);
        unreadable->Append(jxsysfile_unreadable_folder{named, string8u(reason.data(), reason.size())});
    }
    return false;
}

// Folder names matching a search text ("folder/*"): no dot-names. The names
// that are not UTF-8, which no engine name can hold, go to not_utf8 (when
// given) as they are on disk, and those holding a '\' to backslash (when
// given); a folder the system would not list goes to unreadable (when given)
// as named.
jxlist<jxpath> ListSubfolderNames(const jxpath& pattern, const jxpath& named, bool sort,
                                  std::vector<std::string>* not_utf8, jxlist<jxpath>* backslash,
                                  jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    jxlist<jxpath> names;
    std::string search;
    if (!HandOverSearch(pattern, search))
        return names;
    std::string folder;
    const std::string_view last = LastComponent(search, folder);
    std::vector<jxplatform::folder_entry> entries;
    if (!ListEntries(folder, last, named, entries, unreadable))
        return names;
    string8 units;
    for (const jxplatform::folder_entry& entry : entries) {
        if (!entry.folder || entry.name.empty())
            continue;
        // Told even where it starts with a '.': "..\x" is no dot-folder but
        // a path to a Windows reader.
        if (entry.name.find('\\') != std::string::npos) {
            if (NameUnits(entry.name, units)) {
                if (backslash != nullptr)
                    backslash->Append(jxpath(units));
            } else if (not_utf8 != nullptr && entry.name[0] != '.') {
                not_utf8->push_back(entry.name);
            }
            continue;  // it would be handed back as another path
        }
        if (entry.name[0] == '.')
            continue;
        if (!NameUnits(entry.name, units)) {
            if (not_utf8 != nullptr)
                not_utf8->push_back(entry.name);
            continue;  // not representable as a name of the engine
        }
        jxpath* name = names.AppendDefault();
        for (uint64 i = 0; i < units.length; ++i)
            name->AppendUnit(units.data[i]);
    }
    if (sort && names.count >= 2) {
        const jxfunction<int32(const jxpath&, const jxpath&)> compare(
            [](const jxpath& a, const jxpath& b) -> int32 { return a.Compare(b); });
        jxquicksort<jxpath>(0, static_cast<int64>(names.count) - 1, names, compare);
    }
    return names;
}

struct folder_id {
    uint64 device = 0;
    uint64 inode = 0;
};

bool IdentityOf(const jxpath& folder, folder_id& id)
{
    std::string system;
    return HandOver(folder, system) && jxplatform::folder_identity(system, id.device, id.inode);
}

void ListFolderTreeLevel(const jxpath& folder, uint32 depth, uint32 max_depth,
                         std::vector<folder_id>& ancestors, jxlist<jxpath>& result, jxlist<jxpath>* left_out,
                         jxlist<jxpath>* backslash_named, jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    jxpath search = folder;
    search.AppendUnit('*');
    std::vector<std::string> not_utf8;
    jxlist<jxpath> backslash;
    const jxlist<jxpath> names = ListSubfolderNames(search, folder, true, left_out != nullptr ? &not_utf8 : nullptr,
                                                    backslash_named != nullptr ? &backslash : nullptr, unreadable);
    for (const std::string& name : not_utf8) {
        // Shown as its bytes, each one unit.
        jxpath path = folder;
        path.Append(jxpath::FromUtf8(name.data(), name.size()));
        path.AppendUnit('/');
        left_out->Append(std::move(path));
    }
    for (const jxpath& name : backslash)
        backslash_named->Append(folder + name + uint16('/'));
    for (uint64 i = 0; i < names.count; ++i) {
        jxpath path = folder;
        path.Append(names.items[i]);
        path.AppendUnit('/');
        result.Append(path);
        if (depth >= max_depth)
            continue;
        folder_id id;
        if (!IdentityOf(path, id))
            continue;
        bool seen = false;
        for (const folder_id& a : ancestors)
            seen = seen || (a.device == id.device && a.inode == id.inode);
        if (seen)
            continue;  // a link back up: listing it again would never end
        ancestors.push_back(id);
        ListFolderTreeLevel(path, depth + 1, max_depth, ancestors, result, left_out, backslash_named, unreadable);
        ancestors.pop_back();
    }
}

jxplatform::open_mode ModeOf(uint32 mode)
{
    switch (mode) {
    case jxsysfile::kModeWrite: return jxplatform::open_mode::write;
    case jxsysfile::kModeWriteText: return jxplatform::open_mode::write_text;
    case jxsysfile::kModeAppendText: return jxplatform::open_mode::append_text;
    case jxsysfile::kModeReadWrite: return jxplatform::open_mode::read_write;
    case jxsysfile::kModeCreateReadWrite: return jxplatform::open_mode::create_read_write;
    default: return jxplatform::open_mode::read;
    }
}

// What an existing name is (trailing separators removed first); missing for
// an empty or refused path.
jxplatform::entry_kind EntryKind(const jxpath& path)
{
    std::string system;
    const uint64 n = TrimmedLength(path);
    if (n == 0 || !HandOver(path.data, n, system))
        return jxplatform::entry_kind::missing;
    return jxplatform::entry_type(system);
}

}  // namespace

bool jxsysfile::IsTooLong(const jxpath& path)
{
    return TrimmedLength(path) > kMaxPathUnits;
}

bool jxsysfile::Exists(const jxpath& path)
{
    return EntryKind(path) != jxplatform::entry_kind::missing;
}

bool jxsysfile::IsFolder(const jxpath& path)
{
    return EntryKind(path) == jxplatform::entry_kind::folder;
}

bool jxsysfile::IsSpecialFile(const jxpath& path)
{
    return EntryKind(path) == jxplatform::entry_kind::other;
}

bool jxsysfile::CreateFolder(const jxpath& path)
{
    std::string system;
    const uint64 n = TrimmedLength(path);
    if (n == 0 || !HandOver(path.data, n, system))
        return false;
    switch (jxplatform::entry_type(system)) {
    case jxplatform::entry_kind::folder: return true;
    case jxplatform::entry_kind::file:
    case jxplatform::entry_kind::other:  // a file is not a folder
        jxsysfile_failure_watch::Note(EEXIST);
        return false;
    default: return Checked(jxplatform::create_folder(system));
    }
}

bool jxsysfile::DeleteFolder(const jxpath& path)
{
    std::string system;
    return HandOver(path, system) && Checked(jxplatform::remove_folder(system));
}

jxpath jxsysfile::AbsoluteFolderPath(const jxpath& folder)
{
    std::string system;
    std::string absolute;
    string8 units;
    if (!HandOver(folder, system) || !jxplatform::absolute_folder_path(system, absolute) ||
        !NameUnits(absolute, units))
        return jxpath();
    return jxpath(units);
}

jxpath jxsysfile::SpelledOnDisk(const jxpath& path)
{
    std::string system;
    std::string actual;
    string8 units;
    if (!HandOver(path, system) || !jxplatform::resolve_existing(system, actual) || !NameUnits(actual, units))
        return path;
    return jxpath(units);
}

namespace {

// A name as its components read: "." and ".." taken away, letters folded
// to lower case (as names are found).
struct lexical_path {
    bool absolute = false;
    std::vector<std::u16string> parts;
};

lexical_path LexicalPath(const jxpath& path)
{
    lexical_path result;
    result.absolute = path.length > 0 && IsSeparator(path.data[0]);
    uint64 i = 0;
    while (i < path.length) {
        uint64 end = i;
        while (end < path.length && !IsSeparator(path.data[end]))
            ++end;
        std::u16string part;
        for (uint64 k = i; k < end; ++k) {
            const uint16 u = path.data[k];
            part.push_back(static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u));
        }
        i = end + 1;
        if (part.empty() || part == u".")
            continue;
        if (part == u".." && !result.parts.empty() && result.parts.back() != u"..") {
            result.parts.pop_back();
        } else if (part == u".." && result.absolute) {
            // The root's parent is the root.
        } else {
            result.parts.push_back(std::move(part));
        }
    }
    return result;
}

}  // namespace

bool jxsysfile::LiesWithin(const jxpath& path, const jxpath& folder)
{
    lexical_path a = LexicalPath(path);
    lexical_path b = LexicalPath(folder);
    const auto climbs = [](const lexical_path& p) { return !p.parts.empty() && p.parts.front() == u".."; };
    // Names that start at the working folder compare as they are, unless one
    // climbs above it or the other is absolute: then both start at the root.
    if (a.absolute != b.absolute || climbs(a) || climbs(b)) {
        const jxpath working = AbsoluteFolderPath(jxpath(jxstring_view(".")));
        if (working.length == 0)
            return false;
        if (!a.absolute)
            a = LexicalPath(working + uint16('/') + path);
        if (!b.absolute)
            b = LexicalPath(working + uint16('/') + folder);
    }
    if (a.parts.size() < b.parts.size())
        return false;
    return std::equal(b.parts.begin(), b.parts.end(), a.parts.begin());
}

bool jxsysfile::LeadsOutOf(const jxpath& start, const jxpath& name, const jxpath& folder)
{
    const bool absolute = name.length > 0 && IsSeparator(name.data[0]);
    if (!absolute) {
        bool climbs = false;
        uint64 begin = 0;
        for (uint64 i = 0; i <= name.length && !climbs; ++i) {
            if (i < name.length && !IsSeparator(name.data[i]))
                continue;
            climbs = i - begin == 2 && name.data[begin] == '.' && name.data[begin + 1] == '.';
            begin = i + 1;
        }
        if (!climbs)
            return false;
    }
    return !LiesWithin(absolute ? name : start + name, folder);
}

bool jxsysfile::DeleteFile(const jxpath& path)
{
    std::string system;
    return HandOver(path, system) && Checked(jxplatform::remove_file(system));
}

bool jxsysfile::CopyFile(const jxpath& from, const jxpath& to)
{
    std::string source, target;
    return HandOver(from, source) && HandOver(to, target) && Checked(jxplatform::copy_file(source, target));
}

int64 jxsysfile::GetFileSize(const jxpath& path)
{
    if (path.length == 0)
        return kEmptyPath;
    std::string system;
    if (!HandOver(path, system))
        return kCannotOpen;
    const int64 size = jxplatform::file_size(system);
    return size < 0 ? Failed(kCannotOpen) : size;
}

uint64 jxsysfile::GetLastWriteTime(const jxpath& path)
{
    std::string system;
    if (!HandOver(path, system))
        return 0;
    return jxplatform::last_write_time(system);
}

jxsysfile_identity jxsysfile::GetIdentity(const jxpath& path)
{
    std::string system;
    const uint64 n = TrimmedLength(path);
    if (n == 0 || !HandOver(path.data, n, system))
        return {};
    const jxplatform::file_identity found = jxplatform::identity_of(system);
    jxsysfile_identity identity;
    identity.exists = found.exists;
    identity.folder = found.folder;
    identity.last_write_time = found.last_write_time;
    identity.change_time = found.change_time;
    identity.size = found.size;
    identity.device = found.device;
    identity.inode = found.inode;
    return identity;
}

bool jxsysfile::SetLastWriteTime(const jxpath& path, uint64 time)
{
    std::string system;
    return HandOver(path, system) && jxplatform::set_last_write_time(system, time);
}

uint64 jxsysfile::RemoveStaleTemporaryFiles(const jxpath& folder)
{
    std::string system;
    const uint64 n = TrimmedLength(folder);
    if (n == 0 || !HandOver(folder.data, n, system))
        return 0;
    return jxplatform::remove_stale_temporaries(system);
}

int64 jxsysfile::ReadFile(const jxpath& path, jxlist<uint8>& out, uint64 offset, uint64 max_length)
{
    if (path.length == 0)
        return kEmptyPath;
    std::string system;
    if (!HandOver(path, system))
        return kCannotOpen;
    std::FILE* stream = jxplatform::open_stream(system, jxplatform::open_mode::read);
    if (stream == nullptr)
        return Failed(kCannotOpen);
    const int64 size = jxplatform::stream_size(stream);
    if (size < 0) {
        const int error = jxplatform::last_file_error();
        jxplatform::close_stream(stream);
        jxsysfile_failure_watch::Note(error);
        return kCannotOpen;
    }
    const uint64 total = static_cast<uint64>(size);
    if (offset >= total) {
        jxplatform::close_stream(stream);
        if (offset > total)
            out.Clear();  // beyond the end: no wrapped-around length
        return kNothingToRead;
    }
    uint64 n = total - offset;
    if (max_length != 0 && n > max_length)
        n = max_length;
    // The bytes are read straight into the list: no zeroing of a block the
    // read fills (a large file would be touched twice).
    if (out.capacity < n)
        out.Free();  // nothing of the old content is copied
    out.Clear();
    if (!out.TryReserve(n)) {
        jxplatform::close_stream(stream);
        return kNoMemory;
    }
    uint64 read = 0;
    int error = 0;  // why a read came up short, when the system said
    if (n >= 2 * kReadPiece) {
        // A large file is read in pieces on the worker threads (the copies
        // out of the system's cache, and the first touch of the list's pages,
        // on all cores).
        std::atomic<uint64> total_read{0};
        std::atomic<int> piece_error{0};
        uint8* items = out.items;
        jxsysthread_workers::ForEachPiece(n, kReadPiece, [&](uint64 at, uint64 length) {
            const uint64 got = jxplatform::read_stream_at(stream, offset + at, items + at, length);
            int none = 0;
            if (got < length)
                piece_error.compare_exchange_strong(none, jxplatform::last_file_error());
            total_read.fetch_add(got);
        });
        read = total_read.load();
        error = piece_error.load();
    } else if (jxplatform::seek_stream(stream, offset)) {
        read = jxplatform::read_stream(stream, out.items, n);
        error = jxplatform::last_file_error();
    } else {
        error = jxplatform::last_file_error();
    }
    jxplatform::close_stream(stream);
    if (read == n) {
        out.count = n;  // plain bytes, all read
        return static_cast<int64>(n);
    }
    jxsysfile_failure_watch::Note(error);
    return kShortRead;
}

int64 jxsysfile::ReadFileWhen(const jxpath& path, jxlist<uint8>& out, uint64 head_length,
                              const jxfunction<bool(const jxlist<uint8>&)>& whole)
{
    const int64 head = ReadFile(path, out, 0, head_length + 1);
    if (head <= static_cast<int64>(head_length))
        return head;  // the whole file, or why it could not be read
    out.count = head_length;
    if (!whole(out))
        return static_cast<int64>(head_length);
    return ReadFile(path, out, 0, 0);
}

int64 jxsysfile::ReadTextFile(const jxpath& path, string8& out)
{
    out.Clear();
    jxlist<uint8> bytes;
    if (ReadFile(path, bytes, 0, 0) <= 0)
        return -1;
    string8 text;
    text.Reserve(bytes.count);
    if (Utf8ToUtf16(bytes.items, bytes.items + bytes.count, text, true) != kUtfOk) {
        // Not UTF-8: the whole file is Latin-1, up to its first zero byte.
        text.Clear();
        for (uint64 i = 0; i < bytes.count && bytes.items[i] != 0; ++i)
            text.AppendUnit(bytes.items[i]);
    }
    out = std::move(text);
    return static_cast<int64>(out.length);
}

bool jxsysfile::WriteFile(const jxpath& path, const jxlist<uint8>& data)
{
    std::string system;
    if (!HandOver(path, system))
        return false;
    return Checked(jxplatform::write_file(system, data.items, data.count));
}

jxsysfile::private_file_state jxsysfile::ReadPrivateFile(const jxpath& path, std::string& out)
{
    out.clear();
    std::string system;
    if (!HandOver(path, system))
        return private_file_state::missing;
    switch (jxplatform::read_private_file(system, out)) {
    case jxplatform::private_file::read:
        return private_file_state::read;
    case jxplatform::private_file::missing:
        return private_file_state::missing;
    case jxplatform::private_file::not_private:
        // An answer, not a failure: nothing for the watches of a later one.
        return private_file_state::not_private;
    case jxplatform::private_file::failed:
        break;
    }
    return Failed(private_file_state::failed);
}

bool jxsysfile::AppendPrivateFile(const jxpath& path, std::string_view text)
{
    std::string system;
    if (!HandOver(path, system))
        return false;
    return Checked(jxplatform::append_private_file(system, text.data(), text.size()));
}

bool jxsysfile::WriteTextFile(const jxpath& path, const string8& text)
{
    jxlist<uint8> bytes;
    bytes.Reserve(text.length);
    if (Utf16ToUtf8(text, bytes, true) != kUtfOk)
        return false;
    return WriteFile(path, bytes);
}

namespace {

// The listing of ListFiles; with left_out, the matching names it leaves out;
// with unreadable, the folder when the system would not list it.
jxlist<string8u> ListMatchingFiles(const jxpath& folder, const jxpath& pattern, bool keep_extension, bool sort,
                                   jxlist<string8>* left_out, jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    jxlist<string8u> names;
    if (folder.length == 0)
        return names;
    jxpath search = folder;
    search.ReplaceUnit('\\', '/');
    if (search.FindLastUnit('/') != static_cast<int64>(search.length) - 1)
        search.AppendUnit('/');
    search.Append(pattern);
    std::string system;
    if (!HandOverSearch(search, system))
        return names;
    std::string directory;
    const std::string_view last = LastComponent(system, directory);
    std::vector<jxplatform::folder_entry> entries;
    if (!ListEntries(directory, last, folder, entries, unreadable))
        return names;
    string8 units;
    for (const jxplatform::folder_entry& entry : entries) {
        if (entry.folder)
            continue;
        if (!NameUnits(entry.name, units)) {
            // Not UTF-8: shown as its bytes, each one unit.
            if (left_out != nullptr)
                left_out->Append(jxpath::FromUtf8(entry.name.data(), entry.name.size()).ToString8());
            continue;
        }
        bool latin1 = true;
        for (uint64 i = 0; i < units.length && latin1; ++i)
            latin1 = units.data[i] < 256;
        if (!latin1 || HoldsBackslash(units)) {
            if (left_out != nullptr)
                left_out->Append(units);
            continue;
        }
        string8u* name = names.AppendDefault();
        for (uint64 i = 0; i < units.length; ++i)
            name->AppendChar(static_cast<char>(units.data[i]));
        if (!keep_extension) {
            const int64 dot = name->FindLastChar('.');
            if (dot > 0)
                name->Truncate(static_cast<uint64>(dot));
        }
    }
    if (sort && names.count >= 2) {
        const jxfunction<int32(const string8u&, const string8u&)> compare(
            [](const string8u& a, const string8u& b) -> int32 { return a.Compare(b); });
        jxquicksort<string8u>(0, static_cast<int64>(names.count) - 1, names, compare);
    }
    return names;
}

}  // namespace

jxlist<string8u> jxsysfile::ListFiles(const jxpath& folder, const jxpath& pattern,
                                      bool keep_extension, bool sort)
{
    return ListMatchingFiles(folder, pattern, keep_extension, sort, nullptr, nullptr);
}

jxlist<string8u> jxsysfile::ListFiles(const jxpath& folder, const jxpath& pattern,
                                      bool keep_extension, bool sort, jxlist<string8>& left_out,
                                      jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    return ListMatchingFiles(folder, pattern, keep_extension, sort, &left_out, unreadable);
}

jxlist<string8u> jxsysfile::ListFiles(const jxpath& folder, const jxstring_view& pattern,
                                      bool keep_extension, bool sort)
{
    jxpath p;
    p.Append(pattern);
    return ListFiles(folder, p, keep_extension, sort);
}

namespace {

jxlist<jxpath> ListTree(const jxpath& folder, uint32 levels, jxlist<jxpath>* left_out,
                        jxlist<jxpath>* backslash_named, jxlist<jxsysfile_unreadable_folder>* unreadable)
{
    jxlist<jxpath> result;
    if (levels == 0)
        return result;
    std::vector<folder_id> ancestors;
    folder_id root;
    if (IdentityOf(folder, root))
        ancestors.push_back(root);
    ListFolderTreeLevel(folder, 0, levels - 1, ancestors, result, left_out, backslash_named, unreadable);
    return result;
}

}  // namespace

jxlist<jxpath> jxsysfile::ListFolderTree(const jxpath& folder, uint32 levels)
{
    return ListTree(folder, levels, nullptr, nullptr, nullptr);
}

jxlist<jxpath> jxsysfile::ListFolderTree(const jxpath& folder, uint32 levels, jxlist<jxpath>& left_out,
                                         jxlist<jxsysfile_unreadable_folder>* unreadable,
                                         jxlist<jxpath>* backslash_named)
{
    return ListTree(folder, levels, &left_out, backslash_named, unreadable);
}

int32 jxsysfile::Utf8ToUtf16(const uint8* begin, const uint8* end, string8& out, bool replace_invalid)
{
    if (begin == nullptr || end <= begin)
        return kUtfOk;
    if (end - begin >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF)
        begin += 3;
    return DecodeUtf8(begin, end, out, replace_invalid);
}

int32 jxsysfile::Utf16ToUtf8(const string8& text, jxlist<uint8>& out, bool lenient)
{
    std::string bytes;
    for (uint64 i = 0; i < text.length; ++i) {
        uint32 c = text.data[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.length)
                return kUtfCutShort;
            const uint32 next = text.data[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else if (!lenient) {
                return kUtfInvalid;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF && !lenient) {
            return kUtfInvalid;
        }
        bytes.clear();
        AppendUtf8(bytes, c);
        for (char b : bytes)
            out.Append(static_cast<uint8>(b));
    }
    return kUtfOk;
}

bool jxsysfile::Open(const jxpath& path, uint32 mode)
{
    Close();
    std::string system;
    if (path.length == 0 || mode > kModeCreateReadWrite || !HandOver(path, system))
        return false;
    handle = jxplatform::open_stream(system, ModeOf(mode));
    return handle != nullptr;
}

int64 jxsysfile::Read(jxlist<uint8>& buffer, uint64 n)
{
    if (handle == nullptr)
        return kEmptyPath;
    if (buffer.count < n)
        buffer.Assign(n, 0);
    return static_cast<int64>(jxplatform::read_stream(handle, buffer.items, n));
}

int64 jxsysfile::ReadRaw(void* destination, uint64 n)
{
    if (handle == nullptr)
        return kEmptyPath;
    return static_cast<int64>(jxplatform::read_stream(handle, destination, n));
}

uint64 jxsysfile::WriteRaw(const void* data, uint64 n)
{
    if (handle == nullptr)
        return 0;
    return jxplatform::write_stream(handle, data, n);
}

bool jxsysfile::Flush()
{
    return jxplatform::flush_stream(handle);
}

void jxsysfile::Close()
{
    jxplatform::close_stream(handle);
    handle = nullptr;
}

jxsysfile_replacement::jxsysfile_replacement() : file_(std::make_unique<jxplatform::file_replacement>()) {}

jxsysfile_replacement::~jxsysfile_replacement() = default;

bool jxsysfile_replacement::Open(const jxpath& path)
{
    std::string system;
    return HandOver(path, system) && Checked(file_->open(system));
}

bool jxsysfile_replacement::Append(const uint8* data, uint64 count)
{
    return Checked(file_->append(data, count));
}

bool jxsysfile_replacement::WriteAt(uint64 position, const uint8* data, uint64 count)
{
    return Checked(file_->write_at(position, data, count));
}

bool jxsysfile_replacement::Commit()
{
    return Checked(file_->commit());
}

jxsysfile_failure_watch::jxsysfile_failure_watch() : outer_(t_watch)
{
    t_watch = this;
}

jxsysfile_failure_watch::~jxsysfile_failure_watch()
{
    t_watch = outer_;
}

string8u jxsysfile_failure_watch::Reason() const
{
    if (error_ == 0)
        return string8u();
    const std::string text = jxplatform::error_text(error_);
    return string8u(text.data(), text.size());
}

string8u jxsysfile_failure_watch::Suffix(int32 except) const
{
    if (error_ == 0 || error_ == except)
        return string8u();
    string8u suffix(": ");
    suffix.Append(Reason());
    return suffix;
}

void jxsysfile_failure_watch::Note(int32 error)
{
    if (error == 0)
        return;
    for (jxsysfile_failure_watch* watch = t_watch; watch != nullptr; watch = watch->outer_) {
        if (watch->error_ == 0)
            watch->error_ = error;
    }
}

}  // namespace jx
