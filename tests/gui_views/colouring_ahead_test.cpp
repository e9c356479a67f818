// The tags an open works out beside placing its text: the same as the
// colouring makes, and taken only while the panel's tags are untouched.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "views/colouring_ahead.h"
#include "views/tag_store.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

using ColouringAheadTest = ViewsTest;

// Several thousand lines of what a panel shows, with strings over several
// lines, text outside the BMP and lines of other lengths.
std::shared_ptr<const std::string> panelText() {
    std::string text = "[ ";
    for (int i = 0; i < 3000; ++i) {
        text += "{ 'id': " + std::to_string(i) + ", 'ok': " + (i % 3 ? "True" : "None") +
                ", 'f': 1.5e-07, 'b': b'\\x00ab',\n";
        text += "  'note': ('caf\xc3\xa9 \xf0\x9f\x98\x80 line one\\n'\n           '\xe2\x82\xac line two')},\n";
    }
    text += "  -12]";
    return std::make_shared<const std::string>(std::move(text));
}

// Every line's tags as (start, mask) runs.
std::vector<std::vector<std::pair<std::uint32_t, TagMask>>> allTags() {
    const TagStore::Snapshot s = TagStore::of(app().root->T).snapshot();
    std::vector<std::vector<std::pair<std::uint32_t, TagMask>>> lines;
    for (const ChunkPtr& chunk : s.chunks)
        for (int l = 0; l < chunk->lineCount(); ++l) {
            auto& line = lines.emplace_back();
            for (const TagSegment& seg : chunk->line(l).segments)
                line.emplace_back(seg.start, s.masks->mask(seg.code));
        }
    return lines;
}

TEST_F(ColouringAheadTest, TheTagsWorkedOutAheadAreThoseTheColouringMakes) {
    app().views->colouring.create_tags();
    const auto text = panelText();
    app().root->T->loadUtf8(text);
    app().views->colouring.recolorize();
    const auto coloured = allTags();
    ASSERT_GT(coloured.size(), 6000u);

    app().root->T->loadUtf8(std::make_shared<const std::string>("x"));
    app().views->colouring.ahead.startColouringAhead(text);
    app().root->T->loadUtf8(text);
    ASSERT_TRUE(app().views->colouring.ahead.finishColouringAhead(text.get()));
    EXPECT_EQ(allTags(), coloured);
}

TEST_F(ColouringAheadTest, WorkAheadIsLeftWhenItNoLongerFits) {
    app().views->colouring.create_tags();
    const auto text = panelText();
    // Tags set since the text was placed.
    app().views->colouring.ahead.startColouringAhead(text);
    app().root->T->loadUtf8(text);
    TagStore::of(app().root->T).add(QStringLiteral("Token.Literal.String.Single"), {2, 0}, {2, 3});
    EXPECT_FALSE(app().views->colouring.ahead.finishColouringAhead(text.get()));
    // Another text.
    app().views->colouring.ahead.startColouringAhead(text);
    app().root->T->loadUtf8(std::make_shared<const std::string>(*text));
    EXPECT_FALSE(app().views->colouring.ahead.finishColouringAhead(app().root->T->snapshot().utf8()));
    // Nothing started.
    EXPECT_FALSE(app().views->colouring.ahead.finishColouringAhead(text.get()));
}

TEST_F(ColouringAheadTest, ATokenWhoseTagDoesNotExistYetLeavesTheWorkToTheColouring) {
    // No tags made at start-up: the colouring creates them as it meets them.
    const auto text = panelText();
    app().views->colouring.ahead.startColouringAhead(text);
    app().root->T->loadUtf8(text);
    EXPECT_FALSE(app().views->colouring.ahead.finishColouringAhead(text.get()));
    app().views->colouring.recolorize();
    EXPECT_EQ(tagsAt(1, 4), QStringList{QStringLiteral("Token.Literal.String.Single")});
}

}  // namespace
}  // namespace lumeridge::testing
