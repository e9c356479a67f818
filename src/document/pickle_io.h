#pragma once
// The document's conversions between pickle files, values and the panel
// text, over the core's reader, renderer, literal parser and writer. Each
// throws lumeridge::core::Error (or another std::exception, such as
// std::bad_alloc) carrying the failure's text.

#include <QByteArray>
#include <QString>

#include <string>

#include "core/value/value.h"

namespace lumeridge {

// The first pickle of the file.
core::Document readPickleFile(const QString& path);

// The panel text form in UTF-8, as the renderer makes it, without a final
// line break; refused when it passes the limit for the size of the pickle
// the document was read from.
std::string renderPanelUtf8(const core::Document& document);

// One literal expression, as the panel holds it.
core::Document parsePanelText(const QString& text);

// One protocol-3 pickle.
QByteArray pickleProtocol3(const core::Document& document);

// The panel text as one protocol-3 pickle, written as the text is parsed
// (no value in between); fails as parsePanelText does.
QByteArray packPanelText(const QString& text);

}  // namespace lumeridge
