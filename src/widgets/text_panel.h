#pragma once
// The text panel. Its own key handlers run before its editing behaviour, and
// while it is read-only the program's insertions and deletions are ignored
// just like the user's (QPlainTextEdit alone would still accept edits made
// through a QTextCursor).

#include <QPlainTextEdit>
#include <functional>

namespace lumeridge {

class TextPanel : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextPanel(QWidget* parent = nullptr);

    // Runs for every key press that reaches the panel except Tab, before the
    // key takes effect.
    std::function<void(QKeyEvent*)> keyHandler;
    // Runs for Tab instead of anything else; the key goes no further.
    std::function<void(QKeyEvent*)> tabHandler;

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable) { setReadOnly(!editable); }

    // The content followed by the panel's own final line break.
    QString text() const { return content() + QLatin1Char('\n'); }
    // The content alone. Kept between edits: the colouring and the tree each
    // read it after every key, and copying a large document out of its
    // pieces is what costs.
    QString content() const;

    // Replaces the whole content with `text` as a fresh document: nothing to
    // undo, whether or not the panel is editable.
    void load(const QString& text);

    // Program edits; each returns false and changes nothing while read-only.
    bool insertAtCursor(const QString& text);
    bool insertAtStart(const QString& text);
    bool deleteAll();

protected:
    bool event(QEvent* event) override;

private:
    mutable QString content_;
    mutable bool contentValid_ = false;
};

}  // namespace lumeridge
