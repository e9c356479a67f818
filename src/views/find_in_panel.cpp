#include "views/find_in_panel.h"

#include <QPointer>
#include <QTextCursor>

#include <cstdint>
#include <optional>

#include "runtime/dispatcher.h"
#include "widgets/find_bar.h"
#include "widgets/text_panel.h"
#include "widgets/text_panel_content.h"

namespace lumeridge {

TextMatch findInText(const PanelText& text, const QString& needle, qsizetype from, bool backward) {
    const qsizetype n = needle.size();
    if (n == 0 || text.size() < n)
        return {};
    // One pass gathers the candidates for both directions and for wrapping. With matches at 2, 7
    // and 12 and `from` 7, forward gives 7 and backward 2; with `from` 1, backward wraps to 12.
    qsizetype first = -1, firstFrom = -1, lastBefore = -1, last = -1;
    bool done = false;
    // Matches come in the order they stand in the text.
    auto seen = [&](qsizetype at) {
        if (first < 0)
            first = at;
        if (firstFrom < 0 && at >= from)
            firstFrom = at;
        if (at < from)
            lastBefore = at;
        last = at;
        // A backward search goes on, as a later match may still start before `from` or be the one
        // to wrap to.
        done = !backward && firstFrom >= 0;
    };
    // Each piece is searched where it lies; only a match that starts in the
    // last n - 1 characters before it (`tail`) and ends in it is looked
    // for in a small copy of the two.
    QString tail;
    qsizetype pieceStart = 0;
    text.forEachPiece([&](QStringView piece) {
        if (!done && !tail.isEmpty()) {
            const QString joint = QString(tail).append(piece.left(n - 1));
            for (qsizetype i = joint.indexOf(needle, 0, Qt::CaseInsensitive); i >= 0 && i < tail.size() && !done;
                 i = joint.indexOf(needle, i + 1, Qt::CaseInsensitive))
                seen(pieceStart - tail.size() + i);
        }
        for (qsizetype i = piece.indexOf(needle, 0, Qt::CaseInsensitive); i >= 0 && !done;
             i = piece.indexOf(needle, i + 1, Qt::CaseInsensitive))
            seen(pieceStart + i);
        // A short piece is joined to the old tail, so a match may span several pieces. For "bcd"
        // in the pieces "ab" and "cd", the joint "abcd" has it at 1, giving 2 - 2 + 1 = 1.
        tail = piece.size() >= n - 1 ? piece.right(n - 1).toString() : QString(tail).append(piece).right(n - 1);
        pieceStart += piece.size();
    });
    if (backward)
        return lastBefore >= 0 ? TextMatch{lastBefore, false} : TextMatch{last, last >= 0};
    return firstFrom >= 0 ? TextMatch{firstFrom, false} : TextMatch{first, first >= 0};
}

void findInPanel(TextPanel* panel, FindBar* bar, const QString& needle, bool backward) {
    if (needle.isEmpty() || !panel || !bar)
        return;
    const QTextCursor cursor = panel->textCursor();
    const qsizetype from =
        panel->contentPosition(backward ? cursor.selectionStart() : cursor.selectionEnd());
    const std::uint64_t revision = panel->revision();
    const std::uint64_t search = ++bar->searches;
    bar->setResult(QStringLiteral("Searching..."));
    PanelText text = panel->snapshot();
    // The window may be gone by the time the answer comes.
    const QPointer<TextPanel> T = panel;
    const QPointer<FindBar> findBar = bar;
    const bool started = startWorker([text = std::move(text), needle, from, backward, revision, search, T, findBar] {
        const TextMatch match = findInText(text, needle, from, backward);
        runOnGui([&] {
            if (!T || !findBar || findBar->searches != search)
                return;  // a later search, or the window is gone
            if (T->revision() != revision) {
                findInPanel(T, findBar, needle, backward);  // the text changed meanwhile
                return;
            }
            if (match.at < 0) {
                findBar->setResult(QStringLiteral("Not found"));
                return;
            }
            QTextCursor select(T->document());
            select.setPosition(T->documentPosition(int(match.at)));
            select.setPosition(T->documentPosition(int(match.at + needle.size())), QTextCursor::KeepAnchor);
            T->setTextCursor(select);
            T->ensureCursorVisible();
            findBar->setResult(match.wrapped ? QStringLiteral("Wrapped around") : QString());
        });
    });
    if (!started)
        bar->setResult(QStringLiteral("Can't search now"));
}

}  // namespace lumeridge
