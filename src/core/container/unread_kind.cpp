/*
 * Turns a file's head into the reason it could not be read as a plain pickle. Archives and
 * compressed files are tested before the general case, because their messages also point to the
 * command that reads them.
 */
#include "core/container/unread_kind.h"

#include "core/container/file_kind.h"

namespace lumeridge::core::container {

std::string unread_kind_text(std::string_view head) {
    const FileKind kind = detect(head);
    const std::string elsewhere = "; lumeridge-cli show reads it";
    if (kind == FileKind::Zip)
        return "the file is a zip archive (a PyTorch checkpoint?), not a pickle: the window reads plain pickles "
               "only" + elsewhere;
    if (is_compressed(kind))
        return "the file is " + kind_phrase(kind) + " (a compressed pickle?), not a pickle: the window reads "
               "plain pickles only" + elsewhere;
    if (kind != FileKind::Unknown) return "the file is " + kind_phrase(kind) + ", not a pickle";
    // A pickle of protocol 2 or later starts with the PROTO opcode 0x80 and its version, so 80 05
    // is protocol 5.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x80 && static_cast<unsigned char>(head[1]) == 5)
        return "the file is a pickle of protocol 5: the window reads protocols 0 to 4" + elsewhere;
    return {};
}

}  // namespace lumeridge::core::container
