/*
 * Converts between Qt's strings and byte arrays and the core's standard ones, leaving the pickle
 * and literal work to the core. Nothing is caught here, so a core failure reaches the caller as an
 * exception.
 */
#include "document/pickle_io.h"

#include <QFile>

#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"

namespace lumeridge {

core::Document readPickleFile(const QString& path) {
    return core::read_pickle_file(QFile::encodeName(path).toStdString());
}

std::string renderPanelUtf8(const core::Document& document) { return core::render_document_panel_text(document); }

core::Document parsePanelText(const QString& text) {
    core::Document document;
    const QByteArray utf8 = text.toUtf8();
    // The view borrows utf8's buffer, so that array must outlive the parse; the parser gets the
    // arena of the same document that keeps the root.
    document.root = core::parse_literal(std::string_view(utf8.constData(), size_t(utf8.size())),
                                        *document.arena);
    return document;
}

// The root is dereferenced unchecked, so the document must have one.
QByteArray pickleProtocol3(const core::Document& document) {
    return QByteArray::fromStdString(core::write_pickle(*document.root));
}

QByteArray packPanelText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QByteArray::fromStdString(core::pack_literal(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

}  // namespace lumeridge
