#include "widgets/linked_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include <functional>
#include <utility>

namespace lumeridge {

namespace {

class AnnouncingScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    std::function<void()> stepsChanged;
    std::function<void()> valueMoved;

protected:
    void sliderChange(SliderChange change) override {
        QScrollBar::sliderChange(change);
        if ((change == SliderRangeChange || change == SliderStepsChange) && stepsChanged)
            stepsChanged();
        // Also when the value was set with the bar's signals blocked, as
        // QPlainTextEdit does when it scrolls to the cursor.
        if (change == SliderValueChange && valueMoved)
            valueMoved();
    }
};

}  // namespace

void linkScrollBar(QAbstractScrollArea* area, QScrollBar* bar) {
    auto* inner = new AnnouncingScrollBar(Qt::Vertical);
    area->setVerticalScrollBar(inner);
    inner->stepsChanged = [inner, bar] {
        // The copy's own value change, if the range clamps it, would only
        // echo back to the area.
        const QSignalBlocker quiet(bar);
        bar->setRange(inner->minimum(), inner->maximum());
        bar->setPageStep(inner->pageStep());
        bar->setSingleStep(inner->singleStep());
        bar->setValue(inner->value());
        bar->update();
    };
    inner->valueMoved = [inner, bar] { bar->setValue(inner->value()); };
    QObject::connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    inner->stepsChanged();
}

}  // namespace lumeridge
