#pragma once
// Window-wide key bindings. Qt's own shortcuts fire before the focused widget
// sees a key; here the focused widget handles the key first (the text panel's
// own handlers and its editing), and only then the window's binding runs,
// whether or not the widget used the key.

#include <QString>

class QKeyEvent;

namespace lumeridge {

// The key's symbol as the window system names it: "s" for the plain letter,
// "S" when Shift or Caps Lock made it upper case, "Insert", "F1"; empty for
// keys no binding uses.
QString keySymbol(const QKeyEvent& event);


}  // namespace lumeridge
