// The data tree made from the value a file was read as: the same rows,
// records and log as parsing the panel text gives, numpy arrays by rows,
// and a level that is only made as it is shown.

#include <QAbstractItemModelTester>
#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>

#include <string>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/value/python_ops.h"
#include "core/render/render.h"
#include "views/value_rows.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

class TreeValueRowsTest : public ViewsTest {
protected:
    static DataTree& tree() { return app().views->tree.dataTree(); }

    // A rebuild on a tree thread of the panel showing `document`'s text;
    // with `fromValue`, the tree is told that the panel holds exactly the
    // text rendered from it.
    void rebuild(const std::shared_ptr<const core::Document>& document, bool fromValue) {
        setPanel(QString::fromStdString(core::render_panel_text(*document->root)), false);
        app().views->tree.setReadValue(fromValue ? document : nullptr, app().root->T->revision());
        ++app().views->refresh.tv_threads;
        ASSERT_TRUE(startWorker([] { app().views->tree.loadTreeview(); }));
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
        joinWorkers();
    }

    static void click(const QString& id) {
        app().root->TR->setCurrentIndex(tree().indexOf(id));
        app().views->tree.selectItem();
    }

    // Every row down to `depth` levels, each node clicked open: indented
    // "label=value", then for an expandable node its record's literal text.
    // Counts the expandable nodes whose children come from a value.
    static void dump(const QString& parent, int depth, QStringList& out, int& fromValue) {
        for (const QString& id : tree().children(parent)) {
            const QStringList tags = tree().tags(id);
            QString line = QString(2 * (3 - depth), ' ') + tree().label(id) + "=" + tree().value(id);
            if (tags.value(1) == "True") {
                line += " <" + tags.value(2) + ">";
                if (tree().record(id).fill)
                    ++fromValue;
            }
            out << line;
            if (tags.value(1) == "True" && depth > 0) {
                click(id);
                dump(id, depth - 1, out, fromValue);
            }
        }
    }

    // The log lines of the rebuild (the clicks' lines name random ids).
    QStringList rebuildLog() const {
        QStringList out;
        for (const QString& line : log_->lines())
            if (line.startsWith("TreeView loading") || line.startsWith("Treeview threads"))
                out << line;
        return out;
    }

    struct Shown {
        QStringList rows;
        QStringList log;
        int fromValue = 0;
    };

    Shown show(const std::shared_ptr<const core::Document>& document, bool fromValue) {
        log_->clear();
        rebuild(document, fromValue);
        Shown shown;
        shown.log = rebuildLog();
        dump(QString(), 3, shown.rows, shown.fromValue);
        return shown;
    }
};

std::shared_ptr<const core::Document> literal(const char* text) {
    auto document = std::make_shared<core::Document>();
    document->root = core::parse_literal(text, *document->arena);
    return document;
}

std::shared_ptr<const core::Document> pickled(const std::string& path) {
    return std::make_shared<const core::Document>(core::read_pickle_file(std::string(LUMERIDGE_TEST_DATA "/") + path));
}

// One list and one mapping standing in several places, and two containers
// that contain themselves.
std::shared_ptr<const core::Document> shared() {
    auto document = std::make_shared<core::Document>();
    core::Arena& a = *document->arena;
    core::Value* inner = a.dict();
    core::dict_set(*inner, a.str("b"), a.integer(1));
    core::dict_set(*inner, a.str("a"), a.list({a.integer(2)}));
    core::Value* list = a.list({a.integer(1), inner});
    core::Value* cycle = a.list({a.integer(7)});
    cycle->seq->items.push_back(cycle);
    core::Value* self = a.dict();
    core::dict_set(*self, a.str("me"), a.list({self}));
    core::Value* root = a.dict();
    core::dict_set(*root, a.str("y"), list);
    core::dict_set(*root, a.str("x"), list);
    core::dict_set(*root, a.str("z"), a.list({list, inner, inner}));
    core::dict_set(*root, a.str("cycle"), cycle);
    core::dict_set(*root, a.str("self"), self);
    document->root = root;
    return document;
}

TEST_F(TreeValueRowsTest, RowsFromTheValueAreThoseOfItsParsedText) {
    const std::vector<std::pair<const char*, std::shared_ptr<const core::Document>>> cases = {
        // Scalars and texts at the top: an empty tree, or the fill's failure.
        {"number", literal("42")},
        {"text", literal("'words'")},
        {"empty text", literal("''")},
        {"empty bytes", literal("b''")},
        {"set", literal("{3, 1, 2}")},
        {"empty list", literal("[]")},
        // Nested containers, mappings written unsorted.
        {"nested", literal("{'b': 2, 'a': [1, {'z': 1, 'y': (2, 3), 'x': None}], 'c': None, "
                           "'t': ([1], [2]), 'd': {'q': [1], 'p': 2}, 'e': [], 'f': {}}")},
        {"list", literal("[1, 'two', 3.5, {'k': [True, False]}, [4, [5]], (6,), {'s': {3, 1, 2}}, "
                         "{'fs': [{'b': 1, 'a': 0}]}, 123456789012345678901234567890, -0.0, 1e300]")},
        {"keys of every kind", literal("{3: [1], 'x': 1, 2.5: 'f', (1, 'a'): [2], b'k': 3, None: 4, True: [5], -7: 1j}")},
        {"escapes", literal("{'tab\\there': 'quote \\' and \" and \\\\', 'nl': 'a\\nb\\r\\x00\\x7f\\u200b\\U0001f600', "
                            "'é': [b'\\xff\\x00\\'\"', 'caf\\xe9 \\ud800'], 'sp ace': ['  ', '\\t']}")},
        {"shared and recursive", shared()},
        // Instances and library values: calls in the text.
        {"instances", pickled("objects/mixture.p4.pkl")},
        {"points", pickled("objects/points.p4.pkl")},
        {"ordered", pickled("objects/ordered.p4.pkl")},
        {"defaultdict", pickled("objects/defaultdict.p4.pkl")},
        {"slotted", pickled("objects/slotted.p4.pkl")},
        {"nested class", pickled("objects/nested_class.p4.pkl")},
        {"unsorted inside", pickled("objects/plain_unsorted_inside.p4.pkl")},
        {"mixed", pickled("objects/mixed.p4.pkl")},
        {"dates", pickled("objects/dates.p4.pkl")},
        {"patterns", pickled("library/patterns.p4.pkl")},
        {"pattern cut", pickled("library/pattern_long.p4.pkl")},
        {"pattern flags", pickled("library/patterns_flags_fixed.p2.pkl")},
        {"paths", pickled("library/posix_paths.p4.pkl")},
        {"partials", pickled("library/partials.p4.pkl")},
    };
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        const Shown parsed = show(document, false);
        const Shown fromValue = show(document, true);
        EXPECT_EQ(fromValue.rows, parsed.rows);
        EXPECT_EQ(fromValue.log, parsed.log);
        // Parsing made every node from its text, the value every one.
        EXPECT_EQ(parsed.fromValue, 0);
        EXPECT_EQ(fromValue.fromValue, parsed.rows.filter(" <").size());
    }
}

TEST_F(TreeValueRowsTest, AnArrayOpensByRowsAndAMaskedElementShowsAsMasked) {
    struct ArrayCase {
        const char* file;
        QStringList rows;
    };
    const ArrayCase cases[] = {
        {"numpy/matrix.p4.pkl", {"0=[...]", "  0=1.0", "  1=2.0", "1=[...]", "  0=3.0", "  1=4.0"}},
        {"numpy/masked.p4.pkl", {"0=1", "1=--", "2=3"}},
        {"numpy/masked_2d.p4.pkl", {"0=[...]", "  0=1.5", "  1=--", "1=[...]", "  0=3.0", "  1=4.0"}},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.file);
        rebuild(pickled(c.file), true);
        QStringList rows;
        for (const QString& id : tree().children()) {
            rows << tree().label(id) + "=" + tree().value(id);
            if (tree().tags(id).value(1) != "True")
                continue;
            click(id);
            for (const QString& child : tree().children(id))
                rows << "  " + tree().label(child) + "=" + tree().value(child);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(TreeValueRowsTest, ALongLevelIsMadeOnlyAsFarAsItIsShown) {
    QAbstractItemModelTester tester(&tree(), QAbstractItemModelTester::FailureReportingMode::Warning);
    auto document = std::make_shared<core::Document>();
    core::Arena& a = *document->arena;
    std::vector<core::Value*> items;
    const int count = 5 * DataTree::kChunk + 7;
    for (int i = 0; i < count; ++i)
        items.push_back(a.list({a.integer(i)}));
    core::Value* root = a.dict();
    core::dict_set(*root, a.str("rows"), a.list(std::move(items)));
    document->root = root;

    rebuild(document, true);
    const QString rows = tree().children().value(0);
    ASSERT_EQ(tree().label(rows), "rows [...]");
    click(rows);
    EXPECT_EQ(tree().childCount(rows), count);
    // The view sees the first chunk; the rest is made as it fetches more.
    const QModelIndex at = tree().indexOf(rows);
    EXPECT_EQ(tree().rowCount(at), DataTree::kChunk);
    ASSERT_TRUE(tree().canFetchMore(at));
    tree().fetchMore(at);
    EXPECT_EQ(tree().rowCount(at), 2 * DataTree::kChunk);
    const QModelIndex last = tree().index(2 * DataTree::kChunk - 1, 1, at);
    EXPECT_EQ(tree().data(last).toString(), "[" + QString::number(2 * DataTree::kChunk - 1) + "]");
    // Shown whole, the level is made only where it is looked at: the last row.
    tree().showAll(at);
    EXPECT_EQ(tree().rowCount(at), count);
    EXPECT_FALSE(tree().canFetchMore(at));
    const QModelIndex end = tree().index(count - 1, 1, at);
    EXPECT_EQ(tree().data(end).toString(), "[" + QString::number(count - 1) + "]");
    EXPECT_LE(tree().madeCount(rows), 3 * DataTree::kChunk);
    // Asking for every id makes every row.
    const QStringList all = tree().children(rows);
    ASSERT_EQ(all.size(), count);
    EXPECT_EQ(tree().madeCount(rows), count);
    EXPECT_EQ(tree().value(all.last()), "[" + QString::number(count - 1) + "]");
    EXPECT_EQ(tree().idOf(end), all.last());
}

// Rows made out of order, a page wherever a view looks, are those a walk
// through the whole level makes; and what a level says of a row before
// making it (whether it opens, its label) is what the row shows.
TEST_F(TreeValueRowsTest, RowsMadeWhereverAViewLooksAreThoseOfAWalk) {
    // No model tester here: it walks into every row that opens.
    auto document = std::make_shared<core::Document>();
    core::Arena& a = *document->arena;
    core::Value* root = a.dict();
    const int count = 4 * DataTree::kChunk + 3;
    for (int i = 0; i < count; ++i) {
        core::Value* v = i % 3 == 0 ? a.list({a.integer(i)}) : i % 3 == 1 ? a.str("s" + std::to_string(i)) : a.dict();
        if (i % 3 == 2)
            core::dict_set(*v, a.str("k"), a.integer(i));
        core::dict_set(*root, a.str("key" + std::to_string(count - i)), v);
    }
    document->root = root;
    rebuild(document, true);
    tree().showAll({});
    ASSERT_EQ(tree().rowCount(), count);
    struct Seen {
        QString label, value;
        bool opens;
    };
    const std::vector<int> probes = {count - 1, 2 * DataTree::kChunk + 17, DataTree::kChunk, 5, count - 2};
    std::vector<Seen> seen;
    for (int r : probes) {
        const QModelIndex at = tree().index(r, 0);
        const bool opens = tree().hasChildren(at);  // asked first: before the row is made
        seen.push_back({tree().data(at).toString(), tree().data(at.siblingAtColumn(1)).toString(), opens});
    }
    const QModelIndexList hit = tree().match(tree().index(0, 0), Qt::DisplayRole, "key7 ", 1, Qt::MatchStartsWith);
    EXPECT_LE(tree().madeCount(), count - DataTree::kChunk) << "a page no one looked at is made";
    const QStringList all = tree().children();
    ASSERT_EQ(all.size(), count);
    for (std::size_t k = 0; k < probes.size(); ++k) {
        SCOPED_TRACE(probes[k]);
        const QString id = all[probes[k]];
        EXPECT_EQ(seen[k].label, tree().label(id));
        EXPECT_EQ(seen[k].value, tree().value(id));
        EXPECT_EQ(seen[k].opens, tree().tags(id).value(1) == "True");
    }
    // Sorted keys: "key7 [...]" stands where a walk finds it.
    ASSERT_EQ(hit.size(), 1);
    EXPECT_EQ(tree().label(all[hit.first().row()]), "key7 [...]");
}

// End and a drag of the scroll bar to its end reach a long level's real
// last row on the view itself, making little more than the rows drawn.
TEST_F(TreeValueRowsTest, EndAndTheScrollBarsEndReachTheLastRowOfALongLevel) {
    auto document = std::make_shared<core::Document>();
    core::Arena& a = *document->arena;
    std::vector<core::Value*> items;
    const int count = 6 * DataTree::kChunk + 5;
    for (int i = 0; i < count; ++i) {
        core::Value* record = a.dict();
        core::dict_set(*record, a.str("n"), a.integer(i));
        items.push_back(record);
    }
    document->root = a.list(std::move(items));
    app().root->show();
    TreePanel& view = *app().root->TR;
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "End" : "scroll bar");
        rebuild(document, true);
        QCoreApplication::processEvents();
        ASSERT_LT(tree().rowCount(), count);
        if (byKey) {
            view.setFocus();
            view.setCurrentIndex(tree().index(0, 0));
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &end);
            QCoreApplication::processEvents();
            EXPECT_EQ(view.currentIndex().row(), count - 1);
            EXPECT_EQ(tree().data(view.currentIndex()).toString(), QString::number(count - 1));
        } else {
            QScrollBar* bar = view.verticalScrollBar();
            bar->setValue(bar->maximum());
            pumpUntil([&] { return tree().rowCount() == count; }, 2000);
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            const QRect last = view.visualRect(tree().index(count - 1, 0));
            EXPECT_TRUE(last.isValid() && last.top() >= 0 && last.bottom() < view.viewport()->height())
                << "the last row is in sight";
        }
        EXPECT_EQ(tree().rowCount(), count);
        // The pages drawn on the way, not the level.
        EXPECT_LT(tree().madeCount(), count - DataTree::kChunk);
    }
}

// Rows numbered by position, of which one can't be made.
class FailingRows : public RowSource {
public:
    FailingRows(std::size_t size, std::size_t failing) : size_(size), failing_(failing) {}
    std::size_t size() override { return size_; }
    void make(std::size_t first, std::size_t count, DataTree::Nodes& out) override {
        for (std::size_t r = first; r < std::min(size_, first + count); ++r) {
            if (r == failing_)
                throw core::Error("no such row");
            DataTree::Record record;
            record.iid = DataTree::newId();
            out.push_back(DataTree::makeNode(record.iid, QString::number(r), QString(), record));
        }
    }

private:
    std::size_t size_, failing_;
};

TEST_F(TreeValueRowsTest, ALevelShownWholeEndsBeforeARowThatCantBeMade) {
    DataTree alone;
    QAbstractItemModelTester tester(&alone, QAbstractItemModelTester::FailureReportingMode::Warning);
    const int failing = DataTree::kChunk + DataTree::kChunk / 2;
    ASSERT_TRUE(alone.appendRows(QString(), std::make_shared<FailingRows>(3 * DataTree::kChunk, failing)));
    alone.showAll({});
    ASSERT_EQ(alone.rowCount(), 3 * DataTree::kChunk);
    EXPECT_EQ(alone.data(alone.index(DataTree::kChunk / 2, 0)).toString(), QString::number(DataTree::kChunk / 2));
    alone.data(alone.index(2 * DataTree::kChunk + 5, 0));
    // The failing row's page keeps the rows before it, and the level ends
    // there once the views are told, not while one may be drawing it.
    EXPECT_EQ(alone.data(alone.index(failing - 1, 0)).toString(), QString::number(failing - 1));
    ASSERT_TRUE(pumpUntil([&] { return alone.rowCount() == failing; }));
    EXPECT_EQ(alone.childCount(), failing);
    const QStringList all = alone.children();
    ASSERT_EQ(all.size(), failing);
    EXPECT_EQ(alone.label(all.last()), QString::number(failing - 1));
    EXPECT_EQ(alone.label(all.first()), "0");
}

TEST_F(TreeValueRowsTest, WhatALevelSaysOfARowBeforeMakingItIsWhatTheRowShows) {
    std::vector<std::pair<std::string, std::shared_ptr<const core::Document>>> cases = {
        {"shared and recursive", shared()},
        {"nested", literal("{'b': 2, 'a': [1, {'z': 1, 'y': (2, 3)}], 't': ([1], [2]), 'd': {'q': [1]}, 'e': [], 3: [1]}")},
    };
    for (const char* folder : {"objects", "numpy", "pandas"})
        for (const QString& file : QDir(QStringLiteral(LUMERIDGE_TEST_DATA "/") + folder).entryList({"*.p4.pkl"}))
            try {
                cases.push_back({std::string(folder) + "/" + file.toStdString(), pickled(std::string(folder) + "/" + file.toStdString())});
            } catch (const std::exception&) {
            }
    int said = 0;
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        // Each level down to three deep: at most its first 40 rows and its last.
        std::vector<std::pair<std::shared_ptr<RowSource>, int>> levels{{valueRows(document), 0}};
        while (!levels.empty()) {
            auto [source, depth] = levels.back();
            levels.pop_back();
            std::size_t size = 0;
            try {
                size = source->size();
            } catch (const std::exception&) {
                continue;
            }
            for (std::size_t i = 0; i < size; i = i + 1 == 40 && size > 41 ? size - 1 : i + 1) {
                const std::optional<bool> opens = source->opens(i);
                const std::optional<QString> label = source->label(i);
                DataTree::Nodes made;
                source->make(i, 1, made);
                ASSERT_EQ(made.size(), 1u);
                const DataTree::Node& row = *made.front();
                if (opens) {
                    EXPECT_EQ(*opens, row.record.hasSubItems) << row.label.toStdString();
                    ++said;
                }
                if (label)
                    EXPECT_EQ(*label, row.label);
                if (row.record.fill && depth < 3)
                    levels.push_back({row.record.fill, depth + 1});
            }
        }
    }
    EXPECT_GT(said, 100);
}

TEST_F(TreeValueRowsTest, ALevelBeforeOthersGetsItsNextRowsWhenItsLastRowIsDrawn) {
    auto document = std::make_shared<core::Document>();
    core::Arena& a = *document->arena;
    std::vector<core::Value*> items;
    for (int i = 0; i < 3 * DataTree::kChunk; ++i)
        items.push_back(a.integer(i));
    core::Value* root = a.dict();
    core::dict_set(*root, a.str("a"), a.list(std::move(items)));
    for (int i = 0; i < 100; ++i)
        core::dict_set(*root, a.str("b" + std::to_string(i)), a.integer(i));
    document->root = root;
    app().root->show();

    rebuild(document, true);
    const QString first = tree().children().value(0);
    ASSERT_EQ(tree().label(first), "a [...]");
    click(first);
    TreePanel& view = *app().root->TR;
    view.expand(tree().indexOf(first));
    // Not the level at the end of the tree: the rows "b..." follow it.
    auto shown = [&first] { return tree().rowCount(tree().indexOf(first)); };
    for (int before = 0; before != shown();) {
        before = shown();
        view.scrollTo(tree().index(before - 1, 0, tree().indexOf(first)), QAbstractItemView::PositionAtBottom);
        pumpUntil([&] { return shown() > before; }, 2000);
    }
    EXPECT_EQ(shown(), 3 * DataTree::kChunk);
}

}  // namespace
}  // namespace lumeridge::testing
