#include "views/refresh.h"

namespace lumeridge {

// Placeholder until the refresh scheduling lands: does nothing, so the
// refresh state keeps its values.
void refreshManager() {}

}  // namespace lumeridge
