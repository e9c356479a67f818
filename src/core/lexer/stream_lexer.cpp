#include "core/lexer/stream_lexer.h"

namespace lumeridge::core {

void StreamLexer::feed(std::string_view part) {
    pending_ += part;
    if (pending_.size() >= lex_at_) lex(false);
}

void StreamLexer::finish() {
    lex(true);
    pending_.clear();
    pending_.shrink_to_fit();
}

void StreamLexer::lex(bool last) {
    const std::string_view text = pending_;
    PythonLexer lexer(text, state_);
    std::size_t settled = 0;  // where the tokens handed over end
    settling_.clear();
    Token token;
    while (lexer.next(token)) {
        if (!last && (token.offset + token.length + kLookahead > text.size() || lexer.open_at_end())) break;
        settling_.push_back(token);
        if (lexer.in_string()) continue;
        for (const Token& t : settling_) sink_.token(t.text(text), t.type);
        settling_.clear();
        settled = token.offset + token.length;
        state_ = lexer.state();
    }
    pending_.erase(0, settled);
    // What is held back is lexed again once as much again has come (and at
    // least a gathering's worth), so that a string whose closing quote is
    // far off costs linear time.
    lex_at_ = pending_.size() + std::max(gather_, pending_.size());
}

}  // namespace lumeridge::core
