#pragma once
// Finding text in the panel. The search runs on a worker over a snapshot of
// the text, so that a text of hundreds of megabytes never holds the window;
// the GUI thread only takes the snapshot and selects the match.

#include <QString>

namespace lumeridge {

class FindBar;
class PanelText;
class TextPanel;

// Where `needle` occurs in `text`, ignoring case: forward, the first match
// that starts at `from` or later, else (wrapping) the first of all;
// backward, the last that starts before `from`, else the last of all.
// -1 when there is none. `wrapped` tells whether the search went round.
struct TextMatch {
    qsizetype at = -1;
    bool wrapped = false;
};
TextMatch findInText(const PanelText& text, const QString& needle, qsizetype from, bool backward);

// Looks for `needle` in the panel from its selection on (after it, or
// before it going backward), selects the match and scrolls it into view,
// and shows the outcome in `bar`. Never changes the text. Either widget may
// be gone by the time the search ends; then nothing more is done.
void findInPanel(TextPanel* panel, FindBar* bar, const QString& needle, bool backward);

}  // namespace lumeridge
