#include "views/refresh.h"

#include <exception>

#include "runtime/dispatcher.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "views/colouring.h"
#include "views/tree.h"

namespace lumeridge {

void refreshManager() {
    ++G.rf_threads;
    bool idle = false;
    // The claim: of several refreshes testing at once, one goes on.
    if (!G.rf_allDone && G.rf_running.compare_exchange_strong(idle, true)) {
        try {
            recolorize();
        } catch (const std::exception& e) {
            log("Error while coloring:", e.what());
        }
        int none = 0;
        if (G.tv_threads.compare_exchange_strong(none, 1) && !startWorker(loadTreeview))
            --G.tv_threads;
        G.rf_running = false;
        G.rf_allDone = true;
    }
    --G.rf_threads;
}

}  // namespace lumeridge
