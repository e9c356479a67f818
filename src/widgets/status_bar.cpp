#include "widgets/status_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace lumeridge {

StatusBar::StatusBar(QWidget* parent) : QFrame(parent), label(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    // A long text is cut at the right edge instead of widening the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(label);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusBar::set(const QString& text) { show_(text); }

void StatusBar::clear() { show_(QString()); }

QString StatusBar::text() const { return label->text(); }

void StatusBar::show_(const QString& text) {
    label->setText(text);
    // The caller may go straight on into long work without returning to the
    // event loop, so lay out and draw now. Only layout and paint requests are
    // delivered here; input, timers and other queued calls wait for the loop,
    // so no handler can be re-entered from inside set().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (label->isVisible())
        label->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

}  // namespace lumeridge
