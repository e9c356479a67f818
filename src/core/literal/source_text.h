#pragma once
// The text being parsed, and the one way its readers report a failure: at a
// byte offset, turned into a line and column only when a failure happens so
// the hot loops never track positions.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeridge::core::literal {

class SourceText {
public:
    explicit SourceText(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    // The byte at offset, or NUL past the end (the text itself holds none).
    char at(std::size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }

    [[noreturn]] void fail(std::size_t offset, const std::string& message) const;

private:
    std::string_view text_;
};

}  // namespace lumeridge::core::literal
