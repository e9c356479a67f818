#pragma once
// The find field under the text panel: Control+F shows it, Return and F3
// look for the next match, Shift+Return and Shift+F3 for the previous one,
// Escape hides it again. It only asks; finding is done by its owner.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;

namespace lumeridge {

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // Asked for the next (or, backward, the previous) match of the text.
    std::function<void(const QString& text, bool backward)> findHandler;
    // Runs when the bar hides itself (Escape), to give the focus back.
    std::function<void()> closedHandler;

    // Shows the bar with its field focused and its text selected.
    void open();
    void close();
    QString text() const;
    // The result of the last search, shown beside the field.
    void setResult(const QString& result);
    QString result() const;
    // Looks again for the field's text, as Return does.
    void findAgain(bool backward);

    // Counts the searches asked for, so that only the last one's result
    // is shown.
    std::uint64_t searches = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    QLabel* result_;
};

}  // namespace lumeridge
