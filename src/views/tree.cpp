#include "views/tree.h"

namespace lumeridge {

// Placeholder until the data tree lands: the tree stays empty.
void selectItem() {}

}  // namespace lumeridge
