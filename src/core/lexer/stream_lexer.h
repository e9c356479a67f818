#pragma once
// The Python lexer over a text that arrives in parts (a text written as it
// is made), giving exactly the tokens lex_python gives for the parts
// joined, while holding only a part's worth of the text.
//
// A token is handed over once no text after it could change it: it ends a
// few bytes before what has arrived, outside a string (a string's tokens go
// with its closing quote), and is no opening quote still looking for its
// closing one. The rest is lexed again, from the lexer's state where it
// starts, once more text has come.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/lexer/python_lexer.h"

namespace lumeridge::core {

class StreamLexer {
public:
    // Called with each token's text (valid during the call) and type, in
    // the order of the text.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void token(std::string_view text, TokenType type) = 0;
    };

    // Text is gathered to `gather` bytes before it is lexed: lexing pays
    // off per part only when the tokens held back at its end are few beside
    // it.
    static constexpr std::size_t kGather = std::size_t{1} << 20;

    explicit StreamLexer(Sink& sink, std::size_t gather = kGather)
        : sink_(sink), gather_(std::max<std::size_t>(gather, 1)), lex_at_(gather_) {}

    // The next part of the text; tokens that it settles are handed over.
    void feed(std::string_view part);
    // The text has ended: the tokens left are handed over.
    void finish();

private:
    // How far past its end the lexer may look to settle a token (a number's
    // exponent, an operator's second and third byte, a character's bytes).
    static constexpr std::size_t kLookahead = 8;

    void lex(bool last);

    Sink& sink_;
    std::size_t gather_;
    std::string pending_;  // text not yet handed over as tokens
    std::size_t lex_at_;   // the size of pending_ at which to lex again
    PythonLexer::State state_;
    std::vector<Token> settling_;  // of a string not yet closed
};

}  // namespace lumeridge::core
