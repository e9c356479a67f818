#pragma once
// A buffer for a worker's UTF-8 copy of the panel text, reused from one
// colouring or tree rebuild to the next: memory written for the first time
// costs a page fault per page, which for a text of tens of megabytes is a
// good part of what the copy costs. Any thread.

#include <string>

namespace lumeridge {

class Utf8Buffer {
public:
    Utf8Buffer();   // takes a buffer kept from before, or a new one
    ~Utf8Buffer();  // keeps it for the next one
    Utf8Buffer(const Utf8Buffer&) = delete;
    Utf8Buffer& operator=(const Utf8Buffer&) = delete;

    std::string& text() { return text_; }

private:
    std::string text_;
};

}  // namespace lumeridge
