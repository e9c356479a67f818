#include "app/window_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>

#include "app/program.h"
#include "widgets/find_bar.h"

namespace lumeridge {

namespace {

struct Binding {
    bool needsControl;
    const char* symbol;
    void (*routine)(Program&, QKeyEvent*);
};

// In the order they are bound.
const std::array<Binding, 9> bindings{{
    {true, "s", [](Program& p, QKeyEvent* e) { p.doc->save_to_file(e); }},
    {true, "Insert", [](Program& p, QKeyEvent* e) { p.doc->menNew(e); }},
    {true, "o", [](Program& p, QKeyEvent* e) { p.doc->menOpen(e); }},
    {true, "e", [](Program& p, QKeyEvent* e) { p.doc->menEdit(e); }},
    {true, "n", [](Program& p, QKeyEvent* e) { p.doc->menNew(e); }},
    {false, "F1", [](Program& p, QKeyEvent* e) { p.menHelp(e); }},
    {true, "q", [](Program& p, QKeyEvent* e) { p.menQuit(e); }},
    // Beside the menus' keys: find in the panel.
    {true, "f", [](Program& p, QKeyEvent*) { p.root->findBar->open(); }},
    {false, "F3", [](Program& p, QKeyEvent* e) { p.root->findBar->findAgain(e->modifiers() & Qt::ShiftModifier); }},
}};

// Delivers a key press to its widget in full first, then runs the window's
// binding. Installed on the application so that it sees keys for whichever
// widget of the window has the focus.
class AfterDeliveryFilter : public QObject {
public:
    explicit AfterDeliveryFilter(Program& program) : QObject(program.root.get()), program_(program) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || inDelivery_.contains(event))
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget == nullptr || program_.root == nullptr || widget->window() != program_.root.get())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        inDelivery_.push_back(event);
        QCoreApplication::sendEvent(receiver, event);
        inDelivery_.removeOne(event);
        program_.dispatchWindowKey(key);
        // Accepted, so Qt does not offer the key to the parents a second time.
        event->accept();
        return true;
    }

private:
    Program& program_;
    QVector<QEvent*> inDelivery_;
};

}  // namespace

QString keySymbol(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
#ifndef _WIN32
        // On X11 the native virtual key is the key symbol itself, which also
        // reflects Caps Lock.
        const quint32 native = event.nativeVirtualKey();
        if (native >= 0x41 && native <= 0x7a && QChar(char16_t(native)).isLetter())
            return QString(QChar(char16_t(native)));
#endif
        QChar letter(char16_t(u'a' + (key - Qt::Key_A)));
        if (event.modifiers() & Qt::ShiftModifier)
            letter = letter.toUpper();
        return QString(letter);
    }
    if (key == Qt::Key_Insert)
        return QStringLiteral("Insert");
    if (key == Qt::Key_F1)
        return QStringLiteral("F1");
    if (key == Qt::Key_F3)
        return QStringLiteral("F3");
    return {};
}

bool Program::dispatchWindowKey(QKeyEvent* event) {
    const QString symbol = keySymbol(*event);
    if (symbol.isEmpty())
        return false;
    const bool control = event->modifiers() & Qt::ControlModifier;
    for (const Binding& binding : bindings) {
        if (symbol == QLatin1String(binding.symbol) && (control || !binding.needsControl)) {
            binding.routine(*this, event);
            return true;
        }
    }
    return false;
}

void Program::bindWindowKeys() { QCoreApplication::instance()->installEventFilter(new AfterDeliveryFilter(*this)); }

}  // namespace lumeridge
