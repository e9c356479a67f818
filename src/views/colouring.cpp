#include "views/colouring.h"

#include "app/log.h"

namespace lumeridge {

// Placeholder until the colouring lands: makes no tags.
void create_tags() {}

// Placeholder until the colouring lands: colours nothing.
void recolorize() {}

void colouringAtStartup() {
    log("Creating color-tags...");
    create_tags();
    log("Testing coloring...");
    recolorize();
}

}  // namespace lumeridge
