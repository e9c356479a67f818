#pragma once
// The dialogs as QMessageBox and QFileDialog boxes, always in plain text.

#include <functional>
#include <memory>

#include "runtime/dialogs.h"

class QWidget;

namespace lumeridge {

// `owner` names the window the boxes belong to when each one opens.
std::unique_ptr<Dialogs> makeQtDialogs(std::function<QWidget*()> owner);

}  // namespace lumeridge
