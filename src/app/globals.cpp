#include "app/globals.h"

namespace lumeridge {

Globals G;

}  // namespace lumeridge
