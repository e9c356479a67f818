#include "core/literal/source_text.h"

#include "core/literal/parser.h"

namespace lumeridge::core {

ParseError::ParseError(int line, int column, const std::string& message)
    : Error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message),
      line_(line),
      column_(column),
      message_(message) {}

namespace literal {

void SourceText::fail(std::size_t offset, const std::string& message) const {
    if (offset > text_.size()) offset = text_.size();
    int line = 1;
    int column = 0;
    for (std::size_t k = 0; k < offset; ++k) {
        auto c = static_cast<unsigned char>(text_[k]);
        if (c == '\n' || (c == '\r' && (k + 1 >= text_.size() || text_[k + 1] != '\n'))) {
            ++line;
            column = 0;
        } else if (c == '\r') {
            // first half of CR LF: the LF ends the line
        } else if ((c & 0xC0) != 0x80) {
            ++column;  // continuation bytes belong to the code point before them
        }
    }
    throw ParseError(line, column, message);
}

}  // namespace literal
}  // namespace lumeridge::core
