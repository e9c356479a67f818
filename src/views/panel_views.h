#pragma once
// Everything that keeps the window's views up to date with the panel text:
// its colouring, its data tree, the refreshes that bring both up to date,
// and finding in the panel. Built on a window whose panels exist, and wired
// to them: the tree's button release and the find bar's requests.

#include "views/colouring.h"
#include "views/refresh.h"
#include "views/tree.h"

namespace lumeridge {

class MainWindow;

class PanelViews {
public:
    explicit PanelViews(MainWindow& window);
    PanelViews(const PanelViews&) = delete;
    PanelViews& operator=(const PanelViews&) = delete;

    RefreshScheduler refresh;
    Colouring colouring;
    TreeView tree;
};

}  // namespace lumeridge
