#pragma once
// What a drag or drop onto the window carries, seen as a file to open.

#include <QString>

#include <functional>

class QDropEvent;
class QObject;

class QMimeData;

namespace lumeridge {

// The one local file `data` names, or "" for anything else (text, several
// files, a remote address): one file opens; several would raise the
// question of which.
QString droppedFile(const QMimeData* data);

// Takes the drop of a file: accepts it and hands its path to `open` once the
// drag is over (opening may ask questions in boxes of their own, which must
// not run inside the window system's drag). False, taking nothing, when
// the drop carries no file to open.
bool takeDroppedFile(QDropEvent* event, QObject* context, const std::function<void(const QString&)>& open);

}  // namespace lumeridge
