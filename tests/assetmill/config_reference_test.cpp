// The configuration reference (docs/configuration.md) against the
// configuration types: every member has its row, in the section of its
// object, with the type tag the text form writes and the default a new
// object holds; and the worked example reads without a mistake and shows
// every member.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill_config.h"
#include "assetmill_config_checks.h"
#include "assetmill_test_support.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/text_property_file.h"

using namespace jx;

namespace {

std::string reference_text()
{
    std::ifstream in(std::string(JX_TEST_SOURCE_DIR) + "/docs/configuration.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text from the line that begins with heading up to the next "## "
// heading; empty when there is no such line.
std::string section(const std::string& text, const std::string& heading)
{
    const size_t start = text.find("\n" + heading);
    if (start == std::string::npos)
        return {};
    const size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The cells of the table row that begins with "| `name` |", without their
// blanks; empty when the section has no such row.
std::vector<std::string> row_of(const std::string& text, const std::string& name)
{
    const size_t start = text.find("\n| `" + name + "` |");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find('\n', start + 1);
    const std::string row = text.substr(start + 1, end - start - 1);
    std::vector<std::string> cells;
    size_t at = 1;
    for (size_t bar = row.find(" | ", at); bar != std::string::npos; bar = row.find(" | ", at)) {
        cells.push_back(row.substr(at + 1, bar - at - 1));
        at = bar + 2;
    }
    return cells;
}

std::string ascii(const string8& text)
{
    std::string out;
    for (uint64 i = 0; i < text.length; ++i)
        out.push_back(text.data[i] < 128 ? char(text.data[i]) : '?');
    return out;
}

std::string ascii(const string8u& text)
{
    return std::string(text.AsStringView());
}

// What the default column shows for a member of a new object: its text as
// the text form writes it, "empty" for an empty text or list, "see below"
// for an embedded object.
std::string default_cell(const jxmember_descriptor& member, const void* object)
{
    if (member.IsObject() && !member.IsList())
        return "see below";
    if (member.IsObject())
        return member.GetCount(object) == 0 ? "empty" : "?";
    string8 text;
    member.WriteText(text, object);
    std::string value = ascii(text);
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value.empty() ? "empty" : "`" + value + "`";
}

struct object_case {
    const jxtype_descriptor* type;
    const void* object;  // a new object: its members hold their defaults
};

class config_reference : public jxtest::run_fixture {
protected:
    const jx_config config_defaults{};
    const jx_config_folderpair pair_defaults{};
    const jx_config_texture_settings texture_defaults{};
    const jx_config_geometry_settings geometry_defaults{};

    std::vector<object_case> Objects() const
    {
        return {
            {jx_config::GetType(), &config_defaults},
            {jx_config_folderpair::GetType(), &pair_defaults},
            {jx_config_texture_settings::GetType(), &texture_defaults},
            {jx_config_geometry_settings::GetType(), &geometry_defaults},
        };
    }
};

TEST_F(config_reference, every_member_has_its_row_with_type_tag_and_default)
{
    const std::string text = reference_text();
    ASSERT_FALSE(text.empty());
    for (const object_case& c : Objects()) {
        const std::string name = std::string(c.type->name.AsStringView());
        SCOPED_TRACE(name);
        const std::string own = section(text, "## `" + name + "`");
        ASSERT_FALSE(own.empty());
        for (const jxmember_descriptor* member : c.type->members) {
            const std::string member_name = std::string(member->name.AsStringView());
            SCOPED_TRACE(member_name);
            const std::vector<std::string> cells = row_of(own, member_name);
            ASSERT_GE(cells.size(), 4u);
            string8u tag;
            member->GetTypeName(tag);
            EXPECT_EQ(cells[1], "`" + ascii(tag) + "`");
            EXPECT_EQ(cells[2], default_cell(*member, c.object));
        }
    }
}

TEST_F(config_reference, the_worked_example_reads_without_a_mistake_and_shows_every_member)
{
    const std::string example_section = section(reference_text(), "## A worked example");
    const size_t open = example_section.find("```text\n");
    ASSERT_NE(open, std::string::npos);
    const size_t close = example_section.find("\n```", open);
    ASSERT_NE(close, std::string::npos);
    const std::string example = example_section.substr(open + 8, close - open - 8);
    write("example.jxc", example);

    start_log();
    jx_config loaded;
    jx2file file;
    jxtext_findings findings;
    findings.values = true;
    file.text_findings = &findings;
    ASSERT_TRUE(file.LoadFile(jxpath(jxstring_view("example.jxc")), {jx_config::GetType(), &loaded}));
    EXPECT_EQ(report_config_findings(string8("example.jxc"), findings), 0u) << log();
    EXPECT_EQ(log().find("WARNING"), std::string::npos) << log();
    ASSERT_EQ(loaded.folder_pairs.count, 2u);
    EXPECT_EQ(loaded.folder_pairs.items[0].texture_settings.count, 2u);
    // A quoted expression stays whole.
    ASSERT_EQ(loaded.folder_pairs.items[0].texture_settings.items[0].regex.count, 2u);
    EXPECT_TRUE(loaded.folder_pairs.items[0].texture_settings.items[0].regex.items[1] ==
                jxstring_view("(stone|brick)_.*\\.(png|tga)"));

    for (const object_case& c : Objects()) {
        for (const jxmember_descriptor* member : c.type->members) {
            const std::string entry = "][" + std::string(member->name.AsStringView()) + "][";
            EXPECT_NE(example.find(entry), std::string::npos) << entry;
        }
    }
}

}  // namespace
