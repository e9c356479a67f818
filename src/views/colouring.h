#pragma once
// Syntax colouring of the text panel: one colour tag per token type of the
// lexer's style "default", named by the type's full dotted name, kept in the
// panel's TagStore.

#include <QStringList>

#include "core/lexer/token_type.h"
#include "views/colouring_ahead.h"
#include "views/tag_store.h"

namespace lumeridge {

class TextPanel;

// The name of the tag of a token type: its full dotted name.
QString tokenTagName(core::TokenType type);

// The colouring of one text panel.
class Colouring {
public:
    explicit Colouring(TextPanel& panel) : T(panel), ahead(panel) {}

    // Makes the derived fonts and the colour tags once, at start-up.
    void create_tags();

    // Lexes the whole panel text and re-tags it token by token. Runs on the
    // GUI thread or on a refresh thread; there the lexing stays on the thread
    // and the tagging is handed to the GUI thread in short slices, so that it
    // handles events in between.
    void recolorize();

    // The start-up step: log, create_tags, log, recolorize on the empty panel.
    void colouringAtStartup();

    // The tags of the text panel present at `at`.
    QStringList panelTagNamesAt(PanelPos at) const;

    TextPanel& T;
    // The tags of a freshly opened text, worked out beside its placing.
    ColouringAhead ahead;
};

}  // namespace lumeridge
