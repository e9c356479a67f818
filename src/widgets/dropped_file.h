#pragma once
// What a drag or drop onto the window carries, seen as a file to open.

#include <QString>

class QMimeData;

namespace lumeridge {

// The one local file `data` names, or "" for anything else (text, several
// files, a remote address): one file opens; several would raise the
// question of which.
QString droppedFile(const QMimeData* data);

}  // namespace lumeridge
