#pragma once
// The colouring of a freshly opened text, worked out on a worker while the
// GUI thread places the same text in the panel.
//
// An open colours the whole panel on the GUI thread before it reports the
// file as loaded. The lexing and the making of the tags need nothing from the
// panel but the text and the tags' bits, so they can run beside the placing
// of the text, which is the other long step of an open. The colouring then
// takes the result in place of working it out itself, provided the panel's
// tags are still those of a text just placed: every line untagged.

#include <memory>
#include <string>

namespace lumeridge {

class TextPanel;

class ColouringAhead {
public:
    explicit ColouringAhead(TextPanel& panel);
    ~ColouringAhead();

    // GUI thread. Starts working out the tags of `utf8`, the text about to be
    // placed, as a colouring of it with every line untagged would make them.
    // Does nothing when a tag the text needs doesn't exist yet.
    void startColouringAhead(std::shared_ptr<const std::string> utf8);

    // GUI thread. When tags were being worked out for `utf8` and the panel's
    // tags are untouched since the text was placed, waits for them and puts
    // them in place: true. Otherwise drops any work in hand: false, and the
    // caller colours as usual.
    bool finishColouringAhead(const std::string* utf8);

    // GUI thread. While a text goes into the panel a slice at a time: when
    // its tags are ready, hands them to the tag store for the report of the
    // whole text, and finishColouringAhead then tells whether the store
    // took them. True once they are handed over; false while they are not
    // ready yet (or can't be had, and the colouring works them out).
    bool offerAhead();

private:
    struct Ahead;
    TextPanel& T;
    std::unique_ptr<Ahead> ahead_;
    // The text whose tags went to the tag store ahead of its report.
    std::shared_ptr<const std::string> offered_;
};

}  // namespace lumeridge
