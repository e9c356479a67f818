#pragma once
// The window reads plain pickles of protocols 0 to 4 from a file's first
// byte. When a file fails to read and its head shows why (it is an archive,
// compressed, of protocol 5, or something else entirely), the failure says
// so and where such a file can be read.

#include <string>
#include <string_view>

namespace lumeridge::core::container {

// The reading failure's text for a file with this head, or empty when the
// head says nothing beyond the reader's own failure.
std::string unread_kind_text(std::string_view head);

}  // namespace lumeridge::core::container
