#pragma once
// Syntax colouring of the text panel.
// Not yet written: create_tags and recolorize are empty for now; the
// start-up step below only writes its log lines.

namespace lumeridge {

// Makes the colour tags once, at start-up.
void create_tags();

// Lexes the whole panel text and re-tags it. Runs on the GUI thread or on a
// refresh thread (then every panel operation goes through runOnGui).
void recolorize();

// The start-up step: log, create_tags, log, recolorize on the empty panel.
void colouringAtStartup();

}  // namespace lumeridge
