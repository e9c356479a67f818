#pragma once
// Refresh scheduling: bringing the colouring and the data tree up to date
// with the panel text.
//
// The protocol, all of it here. Shared by the GUI thread, refresh threads
// and tree threads; every single read or update is atomic.
// - rf_allDone: false once the text has changed since the last colouring.
//   Whoever changes the text clears it (through ask() or refreshNow()).
// - rf_running: true while one refresh colours; a refresh claims it with one
//   compare-and-swap, so of several refreshes testing at once one goes on
//   and the others end at once.
// - rf_threads: refresh threads under way (counted inside refreshManager).
// - tv_threads: tree threads under way, 0 or 1: a refresh (or an open,
//   through rebuildTree) starts a tree thread only when it raises the count
//   from 0, and the tree thread lowers it once however it ends.
// The start rule: a key in edit mode starts a refresh thread unless a
// refresh is colouring or two refresh threads are already under way; the
// thread's first panel operation queues behind the key's own handling, so it
// sees the text after the key.

#include <atomic>
#include <functional>

namespace lumeridge {

class RefreshScheduler {
public:
    // `colour` recolours the panel; `treeThread` is the whole body of a tree
    // thread. Both are given once, before the first refresh.
    void setSteps(std::function<void()> colour, std::function<void()> treeThread);

    // One refresh: colours the panel and starts a tree thread, unless another
    // refresh is colouring or nothing has asked for one. Runs on the GUI
    // thread or as the whole body of a refresh thread.
    void refreshManager();

    // The text has changed: asks for a refresh and runs it here, now (open
    // and New, which report their outcome only once it is coloured).
    void refreshNow();

    // The text has changed by a key: asks for a refresh, and in edit mode
    // starts a refresh thread by the start rule.
    void ask(bool editing);

    // Starts a tree thread unless one is under way: that one sees the
    // change itself, since it asks whether the text is still the one it
    // read before each batch goes in. A refresh does this once it has
    // coloured; an open does it as soon as the tree can show its value.
    void rebuildTree();

    // Back to "nothing under way, nothing asked for".
    void reset();

    std::atomic<bool> rf_running{false};
    std::atomic<bool> rf_allDone{false};
    std::atomic<int> rf_threads{0};
    std::atomic<int> tv_threads{0};

private:
    std::function<void()> colour_;
    std::function<void()> treeThread_;
};

}  // namespace lumeridge
