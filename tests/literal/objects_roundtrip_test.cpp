// Every class instance and library value that the reader rebuilds from the
// object fixtures reads back from its shown texts when objects' notations
// are read: the one-line text, which the data tree keeps in its nodes, and
// the panel text, from which it builds its top level, give the same value
// (up to the order of mappings' entries), with the fields of the value read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixture_manifest.h"
#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/render/object_form.h"
#include "core/render/render.h"

using namespace lumeridge::core;

namespace {

// The instances and the standard library values the reader rebuilds.
const std::string kDirs[] = {LUMERIDGE_TEST_DATA "/objects/", LUMERIDGE_TEST_DATA "/library/"};

std::vector<std::string> fixture_pickles() {
    std::vector<std::string> out;
    for (const std::string& dir : kDirs)
        for (const fixture_manifest::Entry& e : fixture_manifest::read_manifest(dir)) out.push_back(dir + e.pickle);
    return out;
}

// Objects laid out as fields (instances, and library values shown as a call
// of their arguments) have the same fields, by keyword or position, in both
// values; containers are followed element by element.
void expect_same_fields(const Value& read, const Value& parsed) {
    if (read.kind == Kind::Object) {
        // A pattern's text is re's repr, not a call of its fields (the flags
        // are named, the pattern may be cut): its line is what reads back.
        if (read.obj->form == ObjectForm::Pattern) return;
        render::ObjectLayout layout = render::describe_object(read);
        if (layout.style != render::BreakStyle::Fields && layout.style != render::BreakStyle::Never) return;
        ASSERT_EQ(parsed.kind, Kind::Object) << render_literal_line(read);
        render::ObjectLayout again = render::describe_object(parsed);
        EXPECT_EQ(again.name, layout.name);
        ASSERT_EQ(again.fields.size(), layout.fields.size()) << render_literal_line(read);
        for (std::size_t k = 0; k < layout.fields.size(); ++k) {
            EXPECT_EQ(again.fields[k].keyword, layout.fields[k].keyword);
            expect_same_fields(*layout.fields[k].value, *again.fields[k].value);
        }
        return;
    }
    if (read.kind == Kind::Dict) {
        ASSERT_EQ(parsed.kind, Kind::Dict);
        ASSERT_EQ(parsed.dict->entries.size(), read.dict->entries.size());
        for (std::size_t k = 0; k < read.dict->entries.size(); ++k) {
            expect_same_fields(*read.dict->entries[k].key, *parsed.dict->entries[k].key);
            expect_same_fields(*read.dict->entries[k].value, *parsed.dict->entries[k].value);
        }
        return;
    }
    if (read.kind == Kind::List || read.kind == Kind::Tuple || read.kind == Kind::Set) {
        ASSERT_EQ(parsed.kind, read.kind);
        ASSERT_EQ(parsed.seq->items.size(), read.seq->items.size());
        for (std::size_t k = 0; k < read.seq->items.size(); ++k)
            expect_same_fields(*read.seq->items[k], *parsed.seq->items[k]);
    }
}

TEST(ObjectTextsReadBack, OneLineAndPanelTextGiveTheSameValue) {
    const auto pickles = fixture_pickles();
    ASSERT_GE(pickles.size(), 240u);
    const ParseOptions objects{.objects = true};
    for (const std::string& name : pickles) {
        SCOPED_TRACE(name);
        try {
            Document doc = read_pickle_file(name);
            const std::string line = render_literal_line(*doc.root);
            Arena arena;
            const Value* from_line = parse_literal(line, arena, objects);
            std::string expected = line;
            // A flag bit re has no name for is written in hex, as re writes
            // it, and reads back as the number it is.
            if (const std::size_t hex = expected.find(", 0x400)"); hex != std::string::npos)
                expected.replace(hex + 2, 5, "1024");
            EXPECT_EQ(render_literal_line(*from_line), expected);
            expect_same_fields(*doc.root, *from_line);

            // The panel text sorts mappings (a Counter's by count), so it
            // gives their entries in another order than the line: compared
            // with mappings sorted alike.
            const Value* from_panel = parse_literal(render_panel_text(*doc.root), arena, objects);
            EXPECT_EQ(render_panel_text(*from_panel), render_panel_text(*from_line));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
