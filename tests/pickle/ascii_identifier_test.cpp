// The identifier check that keyword arguments, attributes and instance
// fields share: ASCII only, and a keyword is a name like any other.
#include <gtest/gtest.h>

#include <string_view>

#include "core/pickle/ascii_identifier.h"

namespace lumeridge::core {
namespace {

TEST(AsciiIdentifier, TakesPythonsAsciiNamesOnly) {
    struct Case {
        std::string_view text;
        bool identifier;
    } cases[] = {
        {"x", true},     {"_", true},        {"Point_3", true}, {"__init__", true}, {"if", true},
        {"", false},     {"3d", false},      {"a.b", false},    {"a b", false},     {"a-b", false},
        {"caf\xc3\xa9", false},  // a Unicode letter: Python takes it, the check does not
        {std::string_view("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_ascii_identifier(c.text), c.identifier) << c.text;
}

}  // namespace
}  // namespace lumeridge::core
