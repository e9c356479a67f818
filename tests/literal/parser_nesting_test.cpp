// Nesting: the parser accepts kMaxNesting brackets and refuses one more with a
// failure, never by running out of stack, on a thread whose stack is far
// smaller than the main thread's.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "core/literal/parser.h"
#include "core/value/python_ops.h"

using namespace lumeridge::core;

namespace {

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int k = 0; k < depth; ++k) s += open;
    s += inner;
    for (int k = 0; k < depth; ++k) s += close;
    return s;
}

// The smallest default stack of a secondary thread among the desktop
// platforms (macOS: 512 KiB). AddressSanitizer's red zones make every frame
// several times larger, so a sanitized build gets a proportionally larger one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallStack = 4096 * 1024;
#else
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

// Runs fn on a thread with a small stack.
void on_small_stack(std::function<void()> fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        try {
            (*static_cast<std::function<void()>*>(arg))();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string failure(const std::string& text) {
    Arena arena;
    try {
        parse_literal(text, arena);
    } catch (const Error& e) {
        return e.what();
    }
    return "accepted";
}

TEST(LiteralParserNesting, LimitHoldsOnASmallStack) {
    on_small_stack([] {
        const std::string limit = std::to_string(kMaxNesting);
        struct Case {
            std::string open, inner, close;
        };
        const Case cases[] = {{"[", "1", "]"}, {"(", "1,", ")"}, {"{'k': ", "1", "}"}, {"(", "", ")"}, {"(", "-1", ")"}};
        for (const Case& c : cases) {
            EXPECT_EQ(failure(nested(kMaxNesting, c.open, c.inner, c.close)), "accepted") << c.open;
            std::string deeper = nested(kMaxNesting + 1, c.open, c.inner, c.close);
            std::size_t column = static_cast<std::size_t>(kMaxNesting) * c.open.size();
            EXPECT_EQ(failure(deeper), "line 1, column " + std::to_string(column) + ": nesting deeper than " + limit + " levels")
                << c.open;
        }
        // Far deeper than any stack could recurse, unclosed or not.
        EXPECT_NE(failure(std::string(10'000'000, '[')).find("nesting deeper than"), std::string::npos);
    });
}

TEST(LiteralParserNesting, DeepKeysAndElementsHashOnASmallStack) {
    on_small_stack([] {
        // A tuple nested to the limit as a set element and as a mapping key
        // makes hashing and comparing go as deep.
        std::string tuple = nested(kMaxNesting - 1, "(", "1", ",)");
        Arena arena;
        Value* set = parse_literal("{" + tuple + ", " + tuple + "}", arena);
        EXPECT_EQ(set->seq->items.size(), 1u);
        Value* dict = parse_literal("{" + tuple + ": 1, " + tuple + ": 2}", arena);
        ASSERT_EQ(dict->dict->entries.size(), 1u);
        EXPECT_EQ(dict->dict->entries[0].value->i, 2);
    });
}

}  // namespace
