#pragma once
// A scroll bar standing beside a scroll area, linked both ways with the
// area's own (hidden) vertical bar: range, page step, single step and value.
//
// QScrollBar announces a new range but not a new page step, and Qt's views
// set the page step after the range (and often without changing the range
// at all), so a bar that copied them on rangeChanged kept a stale page step:
// a tiny slider, and a click in the trough moving a line or nothing. And
// QPlainTextEdit moves its bar with the bar's signals blocked when it
// scrolls to the cursor (Control+End), so valueChanged misses that too. The
// area's bar is replaced by one that announces every change of its steps
// and its value.

class QAbstractScrollArea;
class QScrollBar;

namespace lumeridge {

void linkScrollBar(QAbstractScrollArea* area, QScrollBar* bar);

}  // namespace lumeridge
