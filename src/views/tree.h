#pragma once
// The data tree beside the text panel.
// Not yet written: selectItem is empty for now.

namespace lumeridge {

// Fills in a clicked "[...]" node; bound to the left button's release on the tree.
void selectItem();

}  // namespace lumeridge
