// The data tree: its items and records, the rebuild, and filling on click.

#include <QAbstractItemModelTester>
#include <QRegularExpression>

#include "core/error.h"
#include "document/pickle_io.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

// Runs the data tree as the program does: text goes into the panel, a worker thread parses it and
// hands rows to the model, and a click fills one node from the text stored in its record. Rows are
// found by id, and an expandable row's record holds its id, "True", its literal text, the id of
// its placeholder child and a filled flag. A leaf's record stops after its id and "False".
// Rebuilds and clicks also write to the log, so tests that compare whole logs clear it just before
// the step they check. The pattern here accepts lower-case version 4 UUIDs.
const QRegularExpression kUuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class TreeTest : public ViewsTest {
protected:
    // Checks the model's signals and indexes while a test changes it. It also asks the model for
    // more rows by itself, so tests on this tree cannot rely on a fixed number of fetched rows.
    std::unique_ptr<QAbstractItemModelTester> tester_;

    void SetUp() override {
        ViewsTest::SetUp();
        // The tester is built on the model reached through app(), so the base set-up has to run
        // first. In Warning mode a broken model rule is logged and does not abort the run.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            &app().views->tree.dataTree(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        // The tester points at the model, so it goes before the base class takes the views down.
        tester_.reset();
        ViewsTest::TearDown();
    }

    // A rebuild on a tree thread, as a refresh starts it.
    void rebuild(const QString& text) {
        setPanel(text, false);
        // The count rises before the worker starts. Raised inside the worker, it could still be 0
        // at the first check below, and the wait would end before the rebuild had begun.
        ++app().views->refresh.tv_threads;
        // A failing ASSERT returns from this helper alone; the calling test carries on with
        // whatever the tree then holds.
        ASSERT_TRUE(startWorker([] { app().views->tree.loadTreeview(); }));
        // The worker needs the GUI thread until the count falls, so events are pumped here before
        // the join; joining first could leave both threads waiting.
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
        // The thread logs its last line after lowering tv_threads and needs
        // the GUI thread no more: wait for it to end before reading the log.
        joinWorkers();
    }

    static DataTree& tree() { return app().views->tree.dataTree(); }
    // Lists rows the model has not yet shown to a view as well, so its size can exceed rowCount().
    QStringList top() const { return tree().children(); }

    // Makes `id` the focus item and releases the button over it.
    void click(const QString& id) {
        // selectItem() takes no id and works on the view's current index. A row not fetched yet
        // has no valid index, so clicking it would count as no selection.
        app().root->TR->setCurrentIndex(tree().indexOf(id));
        app().views->tree.selectItem();
    }
};

struct NodeCase {
    const char* text;    // the panel text
    const char* label;   // of the first top-level item
    const char* value;
    bool expandable;
    // Empty for a leaf, where it is not compared.
    const char* subItems;  // the record's literal text when expandable
};

TEST_F(TreeTest, EachKindOfEntryGivesItsNode) {
    // A mapping's entry opens when its value is a list, and a sequence's element opens when it is
    // a mapping. Other nestings are leaves showing their text: {'k': {'b': 1}} and [[1, 2]] do not
    // open, while [{'b': 1}] does. An expandable mapping entry gets " [...]" after its key, but a
    // position stays bare.
    const NodeCase cases[] = {
        {"{'k': [1, 'a']}", "k [...]", "[...]", true, "[1, 'a']"},
        {"{3: [ ]}", "3 [...]", "[...]", true, "[]"},
        {"{'k': None}", "k", "None", false, ""},
        {"{'k': 'text'}", "k", "text", false, ""},
        {"{'k': 2.5}", "k", "2.5", false, ""},
        {"{'k': True}", "k", "True", false, ""},
        {"{'k': ([1], [2])}", "k", "([1], [2])", false, ""},
        {"{'k': {'b': 1, 'a': 2}}", "k", "{'b': 1, 'a': 2}", false, ""},
        {"{'k': b'\\x00'}", "k", "b'\\x00'", false, ""},
        {"{2.5: 1}", "2.5", "1", false, ""},
        {"{(1, 'a'): 1}", "(1, 'a')", "1", false, ""},
        {"[{'b': 1, 'a': [2]}]", "0", "[...]", true, "{'b': 1, 'a': [2]}"},
        {"({'a': 1},)", "0", "[...]", true, "{'a': 1}"},
        {"[7]", "0", "7", false, ""},
        {"[None, False]", "0", "None", false, ""},
        {"[[1, 2]]", "0", "[1, 2]", false, ""},
        {"['x y']", "0", "x y", false, ""},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        rebuild(QString::fromUtf8(c.text));
        ASSERT_FALSE(top().isEmpty());
        const QString id = top().first();
        EXPECT_TRUE(kUuid4.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(tree().label(id), QString::fromUtf8(c.label));
        EXPECT_EQ(tree().value(id), QString::fromUtf8(c.value));
        const QStringList record = tree().tags(id);
        if (c.expandable) {
            // The size is asserted, not just expected, because the lines below index up to
            // record[4].
            ASSERT_EQ(record.size(), 5);
            EXPECT_EQ(record[0], id);
            EXPECT_EQ(record[1], "True");
            // The stored text is written anew from the parsed value, not cut from the panel: "[ ]"
            // comes back as "[]".
            EXPECT_EQ(record[2], QString::fromUtf8(c.subItems));
            EXPECT_EQ(record[4], "False");
            // The placeholder is a real child row, so the view can draw an expand mark before the
            // stored text has been parsed. Its id is kept in the record so that the first click
            // can remove it.
            ASSERT_EQ(tree().children(id), QStringList{record[3]});
            EXPECT_TRUE(kUuid4.match(record[3]).hasMatch());
            EXPECT_EQ(tree().label(record[3]), "[...] Loading...");
            EXPECT_EQ(tree().value(record[3]), "");
            EXPECT_EQ(tree().tags(record[3]), QStringList({record[3], "False"}));
            // The stored text reads back to the same entries.
            EXPECT_NO_THROW(parsePanelText(record[2]));
        } else {
            // There is no third entry to read here, so code must check the flag before indexing
            // further.
            EXPECT_EQ(record, QStringList({id, "False"}));
            EXPECT_TRUE(tree().children(id).isEmpty());
        }
    }
}

TEST_F(TreeTest, EntriesKeepTheirOrderAndPositionsCountEveryElement) {
    rebuild("{'z': 1, 'a': 2, 'm': [3]}");
    QStringList labels;
    for (const QString& id : top())
        labels << tree().label(id);
    // Neither sorted nor reversed order would give this sequence.
    EXPECT_EQ(labels, QStringList({"z", "a", "m [...]"}));

    rebuild("[5, {'a': 1}, {'b': 2}]");
    labels.clear();
    for (const QString& id : top())
        labels << tree().label(id) + "=" + tree().value(id);
    // The plain 5 takes position 0, so the mappings start at 1; numbering the expandable elements
    // alone would start them at 0.
    EXPECT_EQ(labels, QStringList({"0=5", "1=[...]", "2=[...]"}));
}

TEST_F(TreeTest, EveryItemHasItsOwnId) {
    rebuild("[{'a': 1}, {'a': 1}, 3, 3]");
    QSet<QString> ids;
    for (const QString& id : top()) {
        ids.insert(id);
        for (const QString& child : tree().children(id))
            ids.insert(child);
    }
    // Four rows plus one placeholder under each of the two mappings; equal content must not share
    // an id.
    EXPECT_EQ(ids.size(), 6);
}

TEST_F(TreeTest, TheIdsOfEveryBatchOfALargeRebuildAreFound) {
    // Enough rows for the rebuild to hand them over in several batches, each
    // with its own table of ids.
    QString text = "[";
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("{'n': %1}, ").arg(i);
    // The text ends in "}, ]", so this also relies on the parser taking a trailing comma.
    rebuild(text + "]");
    const QStringList rows = top();
    ASSERT_EQ(rows.size(), 5000);
    // Both ends and neighbouring rows around 2048, looked up by id without needing the rows to be
    // fetched.
    for (const int row : {0, 2047, 2048, 4095, 4999}) {
        SCOPED_TRACE(row);
        const QString id = rows[row];
        EXPECT_TRUE(tree().exists(id));
        EXPECT_EQ(tree().tags(id).value(0), id);
        EXPECT_TRUE(tree().exists(tree().tags(id).value(3))) << "its placeholder";
    }
    // A click on a row of a late batch finds and removes its placeholder,
    // and the children it adds are found as well.
    const QString late = rows[4500];
    const QString placeholder = tree().tags(late).value(3);
    // Row 4500 has a valid index only after its chunk is fetched, and click() needs that index.
    while (tree().canFetchMore({}))
        tree().fetchMore({});
    click(late);
    EXPECT_FALSE(tree().exists(placeholder));
    const QStringList children = tree().children(late);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(tree().value(children.first()), "4500");
    // The duplicate check has to search the tables of the batches too, not just ids inserted one
    // at a time.
    EXPECT_THROW(tree().insert(QString(), DataTree::Where::Last, rows[3000], "x", "y", {}), core::Error)
        << "an id of a batch is taken";

    // Clearing must forget ids from the first and last rows and the one added by the click; a
    // leftover would still be reported as existing.
    tree().takeAll();
    EXPECT_FALSE(tree().exists(rows[0]));
    EXPECT_FALSE(tree().exists(rows[4999]));
    EXPECT_FALSE(tree().exists(children.first()));
}

struct TopCase {
    const char* text;
    int items;
    // The complete log expected, so an empty list means that nothing at all may be logged.
    QStringList log;
};

TEST_F(TreeTest, TheTopLevelValueDecidesTheItemsAndTheLog) {
    const QString emptyLog;
    // Empty containers, strings and bytes give an empty tree in silence. A number, None, or a
    // non-empty string, set or bytes parses but has no entries to show: it logs one line and adds
    // no failure row.
    const TopCase cases[] = {
        {"{}", 0, {}},
        {"[]", 0, {}},
        {"()", 0, {}},
        {"''", 0, {}},
        {"b''", 0, {}},
        {"(1, 2)", 2, {}},
        {"12", 0, {"TreeView loading: Error while getting info's: 'int' object has no entries to show"}},
        {"None", 0, {"TreeView loading: Error while getting info's: 'NoneType' object has no entries to show"}},
        {"'abc'", 0, {"TreeView loading: Error while getting info's: a non-empty str has no entries to show"}},
        {"{1, 2}", 0, {"TreeView loading: Error while getting info's: a non-empty set has no entries to show"}},
        {"b'ab'", 0, {"TreeView loading: Error while getting info's: a non-empty bytes has no entries to show"}},
    };
    for (const TopCase& c : cases) {
        SCOPED_TRACE(c.text);
        log_->clear();
        rebuild(QString::fromUtf8(c.text));
        EXPECT_EQ(top().size(), c.items);
        EXPECT_EQ(log_->lines(), c.log);
    }
}

TEST_F(TreeTest, TextTheParserRejectsGivesTheFailureRowAlone) {
    // A good tree comes first, so that the failure row has to replace its rows and not join them.
    rebuild("{'a': [1, 2]}");
    ASSERT_EQ(top().size(), 1);
    log_->clear();
    rebuild("{'a': ");
    ASSERT_EQ(top().size(), 1);
    const QString row = top().first();
    EXPECT_EQ(tree().label(row), "Can't load DataTree");
    EXPECT_EQ(tree().value(row), "");
    EXPECT_TRUE(tree().tags(row).isEmpty());
    const QStringList lines = log_->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("TreeView loading: Error while reading data: line 2, column 0: "))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Treeview threads = 0");

    // A click on it changes nothing and logs nothing harmful.
    log_->clear();
    click(row);
    EXPECT_EQ(top(), QStringList{row});
    EXPECT_TRUE(tree().tags(row).isEmpty());
    EXPECT_TRUE(dialogs_->calls.empty());
}

TEST_F(TreeTest, AClickFillsANodeOnceAndThenOnlyLogs) {
    rebuild("{'rows': [{'b': 1, 'a': [2]}, 7]}");
    const QString node = top().first();
    // Read before the click, since the row it names is removed by it. The record keeps the id,
    // which is why the second click still logs it.
    const QString placeholder = tree().tags(node)[3];
    log_->clear();
    click(node);
    EXPECT_EQ(log_->lines(), QStringList({"Selected TreeView item: " + node +
                                              " , Item has subItems: True , Placeholder-Child-IID: " + placeholder,
                                          "Getting item dict..."}));
    EXPECT_FALSE(tree().exists(placeholder));
    const QStringList children = tree().children(node);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(tree().label(children[0]), "0");
    EXPECT_EQ(tree().value(children[0]), "[...]");
    EXPECT_EQ(tree().tags(children[0])[2], "{'b': 1, 'a': [2]}");
    EXPECT_EQ(tree().label(children[1]), "1");
    EXPECT_EQ(tree().value(children[1]), "7");
    // This flag makes the next click stop at the log line instead of parsing again.
    EXPECT_EQ(tree().tags(node)[4], "True");

    log_->clear();
    click(node);
    EXPECT_EQ(log_->lines(), QStringList({"Selected TreeView item: " + node +
                                              " , Item has subItems: True , Placeholder-Child-IID: " + placeholder,
                                          "Dict already generated."}));
    // The same ids, not just equal rows: a refill would have made new ones.
    EXPECT_EQ(tree().children(node), children);

    // One level down, entries keep the order of the text.
    click(children[0]);
    QStringList labels;
    for (const QString& id : tree().children(children[0]))
        labels << tree().label(id);
    EXPECT_EQ(labels, QStringList({"b", "a [...]"}));

    log_->clear();
    click(children[1]);
    EXPECT_EQ(log_->lines(), QStringList{"Selected TreeView item: " + children[1] + " , Item has subItems: False"});
}

TEST_F(TreeTest, AClickOnAPlaceholderOrWithoutFocusOnlyLogs) {
    rebuild("{'k': [1]}");
    const QString node = top().first();
    const QString placeholder = tree().children(node).first();
    // Expanding alone does not fill the node; the placeholder is still there afterwards.
    app().root->TR->expand(tree().indexOf(node));
    log_->clear();
    click(placeholder);
    // A placeholder's record has the leaf form, so a click on it is treated like one on a leaf and
    // its parent stays unfilled.
    EXPECT_EQ(log_->lines(), QStringList{"Selected TreeView item: " + placeholder + " , Item has subItems: False"});
    EXPECT_TRUE(tree().exists(placeholder));

    app().root->TR->setCurrentIndex(QModelIndex());
    log_->clear();
    app().views->tree.selectItem();
    EXPECT_EQ(log_->lines(), QStringList{"No item selected!"});
}

// The mouse itself, on the expand mark at the left of a row: the row becomes
// the focus item with the press, so the release fills it.
TEST_F(TreeTest, APressOnTheExpandMarkFillsThatNode) {
    rebuild("{'a': 1, 'k': [1, 2]}");
    const QString node = top().last();
    // The focus starts on the other row, a leaf. Unless the press moves it, the release would act
    // on that leaf and fill nothing.
    app().root->TR->setCurrentIndex(tree().indexOf(top().first()));
    app().root->show();
    ASSERT_TRUE(pumpUntil([] { return app().root->TR->isVisible(); }));
    const QRect row = app().root->TR->visualRect(tree().indexOf(node));
    ASSERT_TRUE(row.isValid());
    // The mark sits in the indentation left of the label.
    const QPointF mark(row.left() - app().root->TR->indentation() / 2.0, row.center().y());
    auto send = [&](QEvent::Type type) {
        // The second button argument is the set still held after the event, so it is the left
        // button on a press and empty on a release.
        QMouseEvent event(type, mark, app().root->TR->viewport()->mapToGlobal(mark), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app().root->TR->viewport(), &event);
    };
    send(QEvent::MouseButtonPress);
    EXPECT_EQ(tree().idOf(app().root->TR->currentIndex()), node);
    send(QEvent::MouseButtonRelease);
    QStringList values;
    for (const QString& id : tree().children(node))
        values << tree().value(id);
    EXPECT_EQ(values, QStringList({"1", "2"}));
}

TEST_F(TreeTest, ARecordTheParserRejectsShowsTheErrorBoxOnEveryClick) {
    rebuild("{'k': [1]}");
    const QString node = top().first();
    QStringList record = tree().tags(node);
    record[2] = "[1, ";
    tree().setTags(node, record);
    // The second round shows that a failed fill is tried again, even with the placeholder already
    // gone.
    for (int i = 0; i < 2; ++i) {
        log_->clear();
        click(node);
        ASSERT_EQ(countCalls("error"), i + 1);
        const DialogCall& box = dialogs_->calls.back();
        EXPECT_EQ(box.title, "Error while generating subItems");
        // Where the record's text fails, and nothing of the program's source.
        EXPECT_TRUE(QRegularExpression("^Error while generating subItems: line 1, column 4: [^\\n]+$")
                        .match(box.message)
                        .hasMatch())
            << box.message.toStdString();
        EXPECT_FALSE(box.message.contains(", Line ")) << box.message.toStdString();
        ASSERT_EQ(log_->lines().size(), 3);
        // The line after the two that any first click logs, with the same words as the box.
        EXPECT_EQ(log_->lines()[2], box.message);
        EXPECT_TRUE(tree().children(node).isEmpty());
        // Left unset on failure; if set, the next click would report the node as already
        // generated.
        EXPECT_EQ(tree().tags(node)[4], "False");
    }
}

TEST_F(TreeTest, AClickAfterARebuildBeganFillsOnlyTheNewTree) {
    rebuild("{'k': [1]}");
    const QString old = top().first();
    rebuild("{'j': [2]}");
    // Ids do not carry over between rebuilds, so one kept from the old tree finds nothing in the
    // new one.
    EXPECT_FALSE(tree().exists(old));
    ASSERT_EQ(top().size(), 1);
    EXPECT_EQ(tree().label(top().first()), "j [...]");
}

TEST_F(TreeTest, AViewIsShownALargeLevelAChunkAtATime) {
    QString text = "[";
    // Two full chunks and ten rows more, so the first chunk is shown at once and exactly two
    // fetches bring the rest.
    for (int i = 0; i < 2 * DataTree::kChunk + 10; ++i)
        text += QStringLiteral("{'n': %1}, ").arg(i);
    text += "]";
    // A model of its own, which no view or tester asks for more rows.
    DataTree alone;
    const core::Document value = parsePanelText(text);
    json_tree(alone, QString(), *value.root);
    const QStringList all = alone.children();
    ASSERT_EQ(all.size(), 2 * DataTree::kChunk + 10);
    // rowCount() gives the rows shown so far, while children() above already gave all of them.
    EXPECT_EQ(alone.rowCount(), DataTree::kChunk);
    EXPECT_TRUE(alone.canFetchMore({}));
    EXPECT_TRUE(alone.exists(all.last()));
    // An unfetched row can be found by id but has no index yet, so code going from id to index
    // must expect an invalid one.
    EXPECT_FALSE(alone.indexOf(all.last()).isValid()) << "not shown yet";
    alone.fetchMore({});
    alone.fetchMore({});
    EXPECT_EQ(alone.rowCount(), 2 * DataTree::kChunk + 10);
    EXPECT_FALSE(alone.canFetchMore({}));
    EXPECT_EQ(alone.idOf(alone.indexOf(all.last())), all.last());
    EXPECT_EQ(alone.label(alone.idOf(alone.index(2 * DataTree::kChunk + 9, 0))), QString::number(2 * DataTree::kChunk + 9));

    // With a view and a tester attached, the rows arrive as they ask.
    rebuild(text);
    EXPECT_EQ(top().size(), 2 * DataTree::kChunk + 10);
    // The view or the tester may have fetched some chunks already, so this loops until none is
    // left instead of counting fetches.
    while (tree().canFetchMore({}))
        tree().fetchMore({});
    EXPECT_EQ(tree().rowCount(), 2 * DataTree::kChunk + 10);
}

}  // namespace
}  // namespace lumeridge::testing
