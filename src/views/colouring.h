#pragma once
// Syntax colouring of the text panel: one colour tag per token type of the
// lexer's style "default", named by the type's full dotted name, kept in the
// panel's TagStore.

#include <QStringList>

#include "core/lexer/token_type.h"
#include "views/tag_store.h"

namespace lumeridge {

// Makes the derived fonts and the colour tags once, at start-up.
void create_tags();

// Lexes the whole panel text and re-tags it token by token. Runs on the GUI
// thread or on a refresh thread; there the lexing stays on the thread and the
// tagging is handed to the GUI thread in short slices, so that it handles
// events in between.
void recolorize();

// The start-up step: log, create_tags, log, recolorize on the empty panel.
void colouringAtStartup();

// The name of the tag of a token type: its full dotted name.
QString tokenTagName(core::TokenType type);

// The tags of the text panel present at `at`.
QStringList panelTagNamesAt(PanelPos at);

}  // namespace lumeridge
