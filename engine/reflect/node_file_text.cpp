// The text form of node files: nested entries '<[type][name][value]
// children>'. A bracket group runs from its '[' to the ']' at which the
// bracket depth returns to 0; its content is what lies between. Units
// outside the groups are skipped, except '<' (a child) and '>' (the end of
// the entry). "//" at bracket depth 0 starts a comment to the end of the
// line. Only the first top-level entry is read.
#include "jx/reflect/node_file_reader.h"

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/node_file_internal.h"
#include "jx/reflect/node_file_module.h"
#include "jx/foundation/path.h"

namespace jx {

namespace {

// One bracket group: content [first, last), and the position after it.
struct text_group {
    uint64 first = 0;
    uint64 last = 0;
    uint64 end = 0;

    string8 Content(const string8& text) const { return text.Substring(first, last - first); }
};

// The group that starts at the first '[' at or after from. Without one the
// group is empty and ends at the end of the text; a group that never closes
// runs to the end of the text.
text_group measure_group(const string8& text, uint64 from)
{
    const uint64 n = text.length;
    uint64 i = from;
    while (i < n && text.data[i] != '[')
        ++i;
    if (i >= n)
        return {n, n, n};
    uint64 depth = 0;
    for (uint64 j = i; j < n; ++j) {
        if (text.data[j] == '[')
            ++depth;
        else if (text.data[j] == ']')
            --depth;
        if (depth == 0)
            return {i + 1, j, j + 1};
    }
    return {i + 1, n, n};
}

// Blanks out comments: "//" at bracket depth 0 up to the line break, which
// stays and resets the depth.
void blank_comments(string8& text)
{
    int64 depth = 0;
    bool comment = false;
    for (uint64 i = 0; i < text.length; ++i) {
        uint16& u = text.data[i];
        if (comment) {
            if (u == '\r' || u == '\n') {
                comment = false;
                depth = 0;
            } else {
                u = ' ';
            }
            continue;
        }
        if (u == '[')
            ++depth;
        else if (u == ']')
            --depth;
        if (depth == 0 && u == '/' && i + 1 < text.length && text.data[i + 1] == '/') {
            u = ' ';
            comment = true;
        }
    }
}

}  // namespace

jxfile_node_ref jxfile_reader::OpenText(const string8& path)
{
    Clear();
    string8 text;
    if (jxsysfile::ReadTextFile(jxpath(path), text) <= 0)
        return Failed();
    return FinishText(text, path);
}

jxfile_node_ref jxfile_reader::OpenTextString(const string8& text, const string8& name)
{
    Clear();
    string8 copy = text;
    return FinishText(copy, name);
}

jxfile_node_ref jxfile_reader::FinishText(string8& text, const string8& name)
{
    if (text.length == 0)
        return Failed();
    blank_comments(text);
    bool too_deep = false;
    ParseTextNode(text, 0, nullptr, 0, too_deep);
    if (too_deep) {
        jxlog_error(kNodeFileTag, "(node file '%s' is damaged: entries nested deeper than %u levels)\n", name,
                    kMaxDepth);
        DropTree();
        return Failed();
    }
    if (root == nullptr) {
        jxlog_error(kNodeFileTag, "(node file '%s' holds no entry)\n", name);
        return Failed();
    }
    return {root, this};
}

uint64 jxfile_reader::ParseTextNode(const string8& text, uint64 start, jxfile_tree_node* parent, uint32 depth,
                                    bool& too_deep)
{
    const uint64 n = text.length;
    const uint64 rest = n - start + 1;  // what a parse that reaches the end consumed
    uint64 i = start;
    while (i < n && text.data[i] != '<')
        ++i;
    if (i >= n)
        return rest;
    if (depth > kMaxDepth) {
        too_deep = true;
        return rest;
    }

    const text_group type = measure_group(text, i);
    jxfile_node* node = jxfile_create_node(jxfile_type_id_of_name(type.Content(text)));
    jxfile_tree_node* link = LinkNode(parent, node);
    const text_group name = measure_group(text, type.end);
    node->name_hash = jxfile_name_hash_of(name.Content(text));
    const text_group value = measure_group(text, name.end);
    node->ReadText(value.Content(text));
    node->expanded = true;

    uint64 c = value.end;
    while (c < n && text.data[c] != '>') {
        if (text.data[c] == '<') {
            c += ParseTextNode(text, c, link, depth + 1, too_deep);
            if (too_deep)
                return rest;
        } else {
            ++c;
        }
    }
    return (c < n ? c : n) - start + 1;
}

}  // namespace jx
