#pragma once
// The update check, run once on its own thread at start: fetch the release
// information, compare versions, offer the download, download and verify the
// installer, and have the desktop start it only when its digest matches.

#include <QPointer>
#include <QString>

#include "widgets/status_bar.h"

namespace lumeridge {

// Runs the whole check once; the body of the update-check thread. Never
// throws: every failure ends the check with a report on the console log,
// and no box is shown except the digest-mismatch warning. Message boxes and
// status texts go through the GUI dispatcher; once the main loop has ended
// they are refused and the check ends without starting anything.
// The whole check, as the body of its own thread. `update_mode` offers the
// published release even when it is not newer; `status`, while it exists,
// shows the check's progress.
void checkForUpdates(bool update_mode, QPointer<StatusBar> status);

// SHA-256 of the file's whole content, as 64 lower-case hexadecimal digits,
// read in blocks of getSHA_block_size bytes. Throws core::Error when the
// file cannot be opened or read.
inline constexpr qint64 getSHA_block_size = 4096;
QString getSHA(const QString& filename);

}  // namespace lumeridge
