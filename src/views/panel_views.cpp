/*
 * Connects the views to the window through callbacks that keep pointers or references to this
 * object and the window, so both must outlive any call.
 */
#include "views/panel_views.h"

#include "views/find_in_panel.h"
#include "widgets/find_bar.h"
#include "widgets/main_window.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge {

// refresh is declared first, so its counter exists before tree receives it.
PanelViews::PanelViews(MainWindow& window)
    : colouring(*window.T), tree(*window.T, *window.TR, refresh.tv_threads) {
    refresh.setSteps([this] { colouring.recolorize(); }, [this] { tree.loadTreeview(); });
    window.TR->releaseHandler = [this] { tree.selectItem(); };
    window.TR->showWhole = [this](const QModelIndex& level) { tree.dataTree().showAll(level); };
    window.findBar->findHandler = [&window](const QString& text, bool backward) {
        findInPanel(window.T, window.findBar, text, backward);
    };
}

}  // namespace lumeridge
