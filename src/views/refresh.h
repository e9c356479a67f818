#pragma once
// Refresh scheduling: bringing the colouring and the data tree up to date
// with the panel text. The callers (open, New, the panel's key handler) set
// rf_allDone and start refresh threads themselves.

namespace lumeridge {

// One refresh: colours the panel and starts a tree thread, unless another
// refresh is colouring or nothing has asked for one. Runs on the GUI thread
// or as the whole body of a refresh thread.
void refreshManager();

}  // namespace lumeridge
