#include "core/literal/parser.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lexer/python_words.h"
#include "core/literal/lexer.h"
#include "core/literal/number_literal.h"
#include "core/literal/pattern_notation.h"
#include "core/literal/shown_table.h"
#include "core/literal/source_text.h"
#include "core/literal/string_literal.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {

namespace literal {
namespace {

// What kind of expression a value came from, as far as signs and the complex
// form care: parentheses pass the kind of what they hold through.
enum class Origin : std::uint8_t {
    Number,        // a number literal
    SignedNumber,  // a sign applied to one
    ComplexSum,    // real +/- imaginary
    Other,
};

// An open construct waiting for its next value. Containers keep their
// elements (a mapping: key and value in turn) on the parser's shared item
// stack from `items_start` on, and are made when they close.
struct Frame {
    enum Type : std::uint8_t { Top, TopTuple, Paren, Tuple, List, Brace, Dict, Set, Sign, Call };
    Type type;
    char sign = 0;
    std::size_t begin = 0;        // offset of the bracket or sign
    std::size_t items_start = 0;
    std::size_t hashes_start = 0;  // Dict, Set: hashes of keys or elements
    bool awaiting_value = false;   // Dict, Call: a key is on the stack, its value comes next
    // Call: the name called, where it starts, and where its keyword
    // arguments (name and value in turn) begin on the item stack.
    bool has_keywords = false;
    Value* callable = nullptr;
    std::size_t name_begin = 0;
    std::size_t keywords_start = 0;
    // Handing the value to a sink: the items given so far (a dict: its
    // entries), whether a tuple has grown past three, and the kind of the
    // first unhashable value a tuple holds (None: it has none).
    std::size_t count = 0;
    bool grown = false;
    Kind unhashable = Kind::None;
};

// A scalar read ahead in the text by Parser::scalar_run.
struct ScalarAhead {
    enum Kind : std::uint8_t { Integer, Float, Text, Constant, Number } kind;
    bool negative = false;
    NumberForm form = NumberForm::Decimal;
    std::uint64_t bits = 0;          // Integer, Float
    std::size_t begin = 0, end = 0;  // Text: the body; Number: the digits without the sign
    const Value* constant = nullptr;
    bool closes = false;  // the closing bracket follows it, not `follow`
};

class Parser {
public:
    Parser(std::string_view text, Arena& arena, const ParseOptions& options)
        : src_(text), lexer_(src_, options.objects), arena_(&arena), objects_(options.objects) {}
    // Hands the value to sink instead: scalars are made in an arena of their
    // own that starts afresh now and then, containers are never made.
    Parser(std::string_view text, LiteralSink& sink)
        : src_(text), lexer_(src_, false), scratch_(std::make_unique<Arena>()), arena_(scratch_.get()),
          objects_(false), sink_(&sink) {}

    Value* run();

private:
    [[gnu::always_inline]] void advance() {
        prev_end_ = cur_.end;
        lexer_.next(cur_);
    }
    std::string describe(const Token& t) const;
    [[noreturn]] void expected(const std::string& what) const { src_.fail(cur_.begin, "expected " + what + ", got " + describe(cur_)); }

    // The value of an exact Number token's bits, negated with `negative`.
    [[gnu::always_inline]] Value* exact_value(bool integral, std::uint64_t bits, bool negative) {
        if (integral) {
            const auto i = static_cast<std::int64_t>(bits);
            return arena_->integer(negative ? -i : i);
        }
        const double d = std::bit_cast<double>(bits);
        return arena_->floating(negative ? -d : d);
    }
    // The value of the current Number token, negated with `negative`.
    [[gnu::always_inline]] Value* number(bool negative) {
        if (cur_.number_exact) return exact_value(cur_.number_form == NumberForm::Decimal, cur_.number_bits, negative);
        const std::string_view literal = src_.text().substr(cur_.begin, cur_.end - cur_.begin);
        if (cur_.number_plain) return plain_number_value(literal, cur_.number_form, *arena_, negative);
        return number_value(literal, cur_.number_form, *arena_, negative);
    }
    void open(char bracket);
    enum class Direct : std::uint8_t { No, Next, Closed };
    template <class Hand>
    Direct direct(Hand hand, Value*& v, std::size_t& vbegin);
    Direct number_item(bool negative, Value*& v, std::size_t& vbegin);
    void scalar_run(Frame& f);
    std::size_t plain_scalar(std::size_t p, char follow, char closer, ScalarAhead& out) const;
    Value* strings();
    Value* text_of(bool bytes, std::string_view chars) {
        text_value_.kind = bytes ? Kind::Bytes : Kind::Str;
        text_value_.set_text(chars, long_text_);
        return &text_value_;
    }
    Value* scalar_name();
    Value* constant_named(std::string_view name) const;
    Value* object_name(Origin& origin);
    void check_shown_name(std::string_view name, std::size_t begin, const Frame& f) const;
    Value* close_call(const Frame& f);
    Value* negate(Value* v) const;
    Value* complex_sum(Value* real, std::size_t real_begin);
    Value* close_sequence(Frame::Type type);
    std::uint64_t hash_of(const Value& v, std::size_t begin) const;
    Value* close_dict(const Frame& f);
    Value* close_set(const Frame& f);
    bool closes(const Frame& f) const;
    // What may follow a value inside brackets: a comma or the closing
    // bracket, a colon after a mapping's key.
    [[gnu::always_inline]] void expect_after_value(const Frame& f) const {
        if (f.type == Frame::Dict && !f.awaiting_value) {
            if (cur_.type != TokenType::Colon) check_after_value(f);
            return;
        }
        if (cur_.type == TokenType::Comma || closes(f)) return;
        check_after_value(f);
    }
    void check_after_value(const Frame& f) const;

    // Handing over to the sink.
    static bool is_container(const Value& v) { return v.is_container(); }
    void give(Frame& f, const Value& v);
    void hand_scalar(const Value& v);
    void check_hashable(const Value& v, std::size_t begin) const;
    void next_item(Frame& f);
    Value* close_into_sink(Frame& f);
    Value* empty_into_sink(Kind kind);
    Value* marker(Kind kind, Kind unhashable);

    SourceText src_;
    Lexer lexer_;
    std::unique_ptr<Arena> scratch_;
    Arena* arena_;
    const bool objects_;
    LiteralSink* sink_ = nullptr;
    std::size_t scratch_values_ = 0;
    Value text_value_;  // a string handed to the sink, in the text or in buffer_
    TextSpan long_text_{};  // the size of text_value_ when it is 4 GiB or more
    Value marker_;      // a container handed to the sink: its kind, and a tuple's first unhashable kind in `i`
    Token cur_;
    std::size_t prev_end_ = 0;
    std::vector<Frame> frames_;
    std::vector<Value*> items_;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint64_t> kept_hashes_;
    std::string buffer_;
    int depth_ = 0;
};

char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

std::string Parser::describe(const Token& t) const {
    switch (t.type) {
    case TokenType::End: return "end of text";
    case TokenType::Newline: return "end of line";
    case TokenType::String: return "a string";
    default: break;
    }
    std::string_view s = src_.text().substr(t.begin, t.end - t.begin);
    constexpr std::size_t kShown = 24;
    if (s.size() > kShown) return "'" + std::string(s.substr(0, kShown)) + "...'";
    return "'" + std::string(s) + "'";
}

void Parser::open(char bracket) {
    if (++depth_ > kMaxNesting)
        src_.fail(cur_.begin, "nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    Frame f;
    f.type = bracket == '(' ? Frame::Paren : bracket == '[' ? Frame::List : Frame::Brace;
    f.begin = cur_.begin;
    f.items_start = items_.size();
    f.hashes_start = hashes_.size();
    frames_.push_back(f);
}

// One literal or several adjacent ones joined, text with text and bytes with
// bytes. A lone literal without escapes is taken straight from the source.
Value* Parser::strings() {
    // Field by field: the lexer has just stored them one by one, and a
    // copy of the whole token would read them back wider, which stalls.
    const std::size_t body_begin = cur_.body.begin;
    const std::size_t body_end = cur_.body.end;
    const bool bytes = cur_.body.bytes;
    const bool raw = cur_.body.raw;
    const bool plain = cur_.plain;
    const bool decoded = cur_.decoded;
    const std::string_view first_decoded = decoded ? lexer_.decoded() : std::string_view();
    advance();
    if (cur_.type != TokenType::String && (plain || decoded)) {
        std::string_view value = decoded ? first_decoded : src_.text().substr(body_begin, body_end - body_begin);
        if (sink_) return text_of(bytes, value);
        return bytes ? arena_->bytes(value) : arena_->str(value);
    }
    buffer_.clear();
    if (decoded) buffer_ = first_decoded;
    else decode_string_body(src_, StringBody{body_begin, body_end, bytes, raw}, buffer_);
    while (cur_.type == TokenType::String) {
        if (cur_.body.bytes != bytes) src_.fail(cur_.begin, "cannot mix bytes and nonbytes literals");
        if (cur_.decoded) buffer_ += lexer_.decoded();
        else decode_string_body(src_, cur_.body, buffer_);
        advance();
    }
    if (sink_) return text_of(bytes, buffer_);
    return bytes ? arena_->bytes(buffer_) : arena_->str(buffer_);
}

// True, False or None; null for any other name.
Value* Parser::constant_named(std::string_view name) const {
    if (name == "True") return arena_->boolean(true);
    if (name == "False") return arena_->boolean(false);
    if (name == "None") return arena_->none();
    return nullptr;
}

Value* Parser::scalar_name() {
    std::string_view name = src_.text().substr(cur_.begin, cur_.end - cur_.begin);
    if (Value* v = constant_named(name)) return v;
    src_.fail(cur_.begin, "name '" + std::string(name) + "' is not allowed");
}

// A name where objects' notations are read. The current token is the name;
// on return it is the token after the value. A name followed by '=' inside a
// call's parentheses is a keyword: it goes on the item stack, and null is
// returned with the keyword's value still to come.
Value* Parser::object_name(Origin& origin) {
    const std::size_t begin = cur_.begin;
    std::string_view name = src_.text().substr(begin, cur_.end - begin);
    advance();
    Frame& f = frames_.back();
    if (cur_.type == TokenType::Equals && f.type == Frame::Call && !f.awaiting_value &&
        name.find('.') == std::string_view::npos) {
        if (!f.has_keywords) {
            f.has_keywords = true;
            f.keywords_start = items_.size();
        }
        items_.push_back(arena_->str(name));
        f.awaiting_value = true;
        advance();
        return nullptr;
    }
    if (name == "True") return arena_->boolean(true);
    if (name == "False") return arena_->boolean(false);
    if (name == "None") return arena_->none();
    check_shown_name(name, begin, f);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    origin = Origin::Number;
    if (name == "inf") return arena_->floating(kInf);
    if (name == "nan") return arena_->floating(kNan);
    if (name == "infj") return arena_->complex(0.0, kInf);
    if (name == "nanj") return arena_->complex(0.0, kNan);
    origin = Origin::Other;
    std::size_t dot = name.find('.');
    Value* global = dot == std::string_view::npos
                        ? arena_->global(std::string(), std::string(name))
                        : arena_->global(std::string(name.substr(0, dot)), std::string(name.substr(dot + 1)));
    if (cur_.type != TokenType::Open || src_.text()[cur_.begin] != '(') return global;
    open('(');
    Frame& call = frames_.back();
    call.type = Frame::Call;
    call.callable = global;
    call.name_begin = begin;
    // A pattern whose repr re cut short has no closing quote: its text is
    // the argument as it stands.
    const std::size_t cut_end = name == "re.compile" ? cut_pattern_end(src_.text(), cur_.end) : 0;
    if (cut_end) {
        prev_end_ = cur_.end;
        cur_.type = TokenType::Shown;
        cur_.begin = cur_.end;
        cur_.end = cut_end;
        lexer_.skip_to(cut_end);
    } else {
        advance();
    }
    if (!closes(call)) return nullptr;  // the first argument comes next
    Value* v = close_call(call);
    frames_.pop_back();
    --depth_;
    advance();
    return v;
}

namespace {

// Python's reserved words (True, None, if, and, ...): no value the renderer
// writes is named by one.
bool is_reserved_word(std::string_view word) {
    using core::TokenType;  // the Python lexer's, not the literal lexer's
    const std::optional<TokenType> type = classify_python_word(word);
    return type == TokenType::Keyword || type == TokenType::KeywordConstant || type == TokenType::OperatorWord;
}

}  // namespace

// Of the names, only those in the notations the renderer writes are read:
// a dotted name (a class or other global, `mod.Point`), any name that is
// called (`mod.Point(...)`, `frozenset(...)`, `set()`), a keyword's value
// inside a call (numpy's `dtype=float32`), and inf and nan. A bare word
// elsewhere, or a reserved word anywhere, is a typing mistake that a save
// would refuse as well. The current token is the one after the name.
void Parser::check_shown_name(std::string_view name, std::size_t begin, const Frame& f) const {
    for (std::size_t at = 0;;) {
        std::size_t dot = name.find('.', at);
        if (is_reserved_word(name.substr(at, dot == std::string_view::npos ? dot : dot - at)))
            src_.fail(begin, "name '" + std::string(name) + "' is not allowed");
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    if (name == "inf" || name == "nan" || name == "infj" || name == "nanj") return;
    if (name.find('.') != std::string_view::npos) return;
    if (cur_.type == TokenType::Open && src_.text()[cur_.begin] == '(') return;
    if (f.type == Frame::Call && f.awaiting_value) return;
    src_.fail(begin, "name '" + std::string(name) + "' is not allowed");
}

Value* Parser::close_call(const Frame& f) {
    Value* object = arena_->object(f.callable);
    std::size_t positional_end = f.has_keywords ? f.keywords_start : items_.size();
    object->obj->args = arena_->tuple(std::vector<Value*>(items_.begin() + static_cast<std::ptrdiff_t>(f.items_start),
                                                         items_.begin() + static_cast<std::ptrdiff_t>(positional_end)));
    if (f.has_keywords) {
        Value* kwargs = arena_->dict();
        for (std::size_t k = positional_end; k + 1 < items_.size(); k += 2) dict_set(*kwargs, items_[k], items_[k + 1]);
        object->obj->kwargs = kwargs;
    }
    items_.resize(f.items_start);
    return object;
}

Value* Parser::negate(Value* v) const {
    switch (v->kind) {
    case Kind::Int: return v->big ? arena_->integer(mpz_class(-*v->bigint)) : arena_->integer(-v->i);
    case Kind::Float: return arena_->floating(-v->f);
    default: return arena_->complex(-v->c->real(), -v->c->imag());
    }
}

// After a real number at real_begin the current token is + or -: the
// imaginary literal that must follow makes one complex value, computed as
// Python's own complex arithmetic does (signed zeros included).
Value* Parser::complex_sum(Value* real, std::size_t real_begin) {
    bool minus = cur_.type == TokenType::Minus;
    const char* op = minus ? "'-'" : "'+'";
    advance();
    std::string_view imag_text = src_.text().substr(cur_.begin, cur_.end - cur_.begin);
    bool named = objects_ && cur_.type == TokenType::Name && (imag_text == "infj" || imag_text == "nanj");
    if (!named && (cur_.type != TokenType::Number || cur_.number_form != NumberForm::Imaginary))
        expected(std::string("an imaginary number after ") + op);
    double x;
    if (real->kind == Kind::Float)
        x = real->f;
    else if (!int_to_double(*real, x))
        src_.fail(real_begin, "int too large to convert to float");
    double y = named ? (imag_text == "infj" ? std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::quiet_NaN())
                     : number_value(imag_text, cur_.number_form, *arena_)->c->imag();
    advance();
    return minus ? arena_->complex(x - 0.0, 0.0 - y) : arena_->complex(x + 0.0, 0.0 + y);
}

Value* Parser::close_sequence(Frame::Type type) {
    std::size_t start = frames_.back().items_start;
    std::vector<Value*> items(items_.begin() + static_cast<std::ptrdiff_t>(start), items_.end());
    items_.resize(start);
    return type == Frame::List ? arena_->list(std::move(items)) : arena_->tuple(std::move(items));
}

std::uint64_t Parser::hash_of(const Value& v, std::size_t begin) const {
    try {
        return py_hash(v);
    } catch (const Error& e) {
        src_.fail(begin, e.what());
    }
}

// Small mappings and sets are made here without the lookup index that
// dict_set and set_add build past a few entries: records with a dozen keys
// are the common case, and equal keys are found by hash first.
constexpr std::size_t kSmallContainer = 16;

Value* Parser::close_dict(const Frame& f) {
    Value* d = arena_->dict();
    std::size_t n = (items_.size() - f.items_start) / 2;
    auto& entries = d->dict->entries;
    entries.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        Value* key = items_[f.items_start + 2 * k];
        Value* value = items_[f.items_start + 2 * k + 1];
        if (n > kSmallContainer) {
            dict_set(*d, key, value);
            continue;
        }
        std::uint64_t h = hashes_[f.hashes_start + k];
        std::size_t at = 0;
        while (at < entries.size() && !(kept_hashes_[at] == h && py_equal(*entries[at].key, *key))) ++at;
        if (at < entries.size()) {
            entries[at].value = value;  // the first key stays, the last value wins
        } else {
            entries.push_back({key, value});
            kept_hashes_.push_back(h);
        }
    }
    kept_hashes_.clear();
    items_.resize(f.items_start);
    hashes_.resize(f.hashes_start);
    return d;
}

Value* Parser::close_set(const Frame& f) {
    Value* s = arena_->set();
    std::size_t n = items_.size() - f.items_start;
    auto& items = s->seq->items;
    items.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        Value* element = items_[f.items_start + k];
        if (n > kSmallContainer) {
            set_add(*s, element);
            continue;
        }
        std::uint64_t h = hashes_[f.hashes_start + k];
        std::size_t at = 0;
        while (at < items.size() && !(kept_hashes_[at] == h && py_equal(*items[at], *element))) ++at;
        if (at == items.size()) {
            items.push_back(element);
            kept_hashes_.push_back(h);
        }
    }
    kept_hashes_.clear();
    items_.resize(f.items_start);
    hashes_.resize(f.hashes_start);
    return s;
}

bool Parser::closes(const Frame& f) const {
    if (cur_.type != TokenType::Close) return false;
    char want = closer_of(src_.text()[f.begin]);
    return src_.text()[cur_.begin] == want;
}

Value* Parser::run() {
    if (const void* nul = std::memchr(src_.text().data(), '\0', src_.size()))
        src_.fail(static_cast<std::size_t>(static_cast<const char*>(nul) - src_.text().data()),
                  "the text holds a NUL character");
    lexer_.next(cur_);
    if (cur_.type == TokenType::End) expected("a value");
    if (cur_.begin > 0 && src_.text()[cur_.begin - 1] != '\n' && src_.text()[cur_.begin - 1] != '\r')
        src_.fail(cur_.begin, "the expression must start at the beginning of its line");

    frames_.push_back(Frame{Frame::Top});
    for (;;) {
        // Read one value, or open the constructs that lead to it.
        Value* v = nullptr;
        Origin origin = Origin::Other;
        std::size_t vbegin = cur_.begin;
        switch (cur_.type) {
        case TokenType::Open: {
            char bracket = src_.text()[cur_.begin];
            open(bracket);
            advance();
            if (!closes(frames_.back())) {
                if (sink_ && bracket == '[') sink_->begin_list();
                continue;
            }
            // An empty container.
            Frame f = frames_.back();
            frames_.pop_back();
            --depth_;
            if (sink_)
                v = empty_into_sink(f.type == Frame::List ? Kind::List : f.type == Frame::Paren ? Kind::Tuple : Kind::Dict);
            else
                v = f.type == Frame::List ? arena_->list() : f.type == Frame::Paren ? arena_->tuple() : arena_->dict();
            advance();
            break;
        }
        case TokenType::Plus:
        case TokenType::Minus: {
            if (frames_.back().type == Frame::Sign) expected("a number after '" + std::string(1, frames_.back().sign) + "'");
            const char sign = cur_.type == TokenType::Plus ? '+' : '-';
            const std::size_t sign_begin = cur_.begin;
            advance();
            if (cur_.type == TokenType::Number) {
                // The common case, a sign right before a number, without
                // the frame that anything else after a sign needs.
                vbegin = sign_begin;
                const Direct d = number_item(sign == '-', v, vbegin);
                if (d == Direct::Next) continue;
                origin = d == Direct::Closed ? Origin::Other : Origin::SignedNumber;
                break;
            }
            Frame f{Frame::Sign};
            f.sign = sign;
            f.begin = sign_begin;
            frames_.push_back(f);
            continue;
        }
        case TokenType::Number: {
            const Direct d = number_item(false, v, vbegin);
            if (d == Direct::Next) continue;
            origin = d == Direct::Closed ? Origin::Other : Origin::Number;
            break;
        }
        case TokenType::String:
            v = strings();
            if (sink_) {
                const Direct d = direct([&] { sink_->text(v->kind == Kind::Bytes, v->str()); }, v, vbegin);
                if (d == Direct::Next) continue;
            }
            break;
        case TokenType::Name:
            if (objects_) {
                v = object_name(origin);
                if (!v) continue;  // a call's first argument or a keyword's value comes next
                break;
            }
            v = scalar_name();
            advance();
            if (sink_) {
                const Direct d = direct([&] { hand_scalar(*v); }, v, vbegin);
                if (d == Direct::Next) continue;
            }
            break;
        case TokenType::Ellipsis:
        case TokenType::Angle:
        case TokenType::Shown:
            v = arena_->global(std::string(), std::string(src_.text().substr(cur_.begin, cur_.end - cur_.begin)));
            advance();
            break;
        default:
            expected("a value");
        }
        // A value is complete: hand it to the construct it belongs to, which
        // may complete a value in turn.
        for (;;) {
            Frame& f = frames_.back();
            if (f.type == Frame::Sign) {
                if (origin != Origin::Number) {
                    std::string got = origin == Origin::ComplexSum ? "a sum"
                                                                   : std::string("a value of type '") + kind_type_name(v->kind) + "'";
                    src_.fail(vbegin, std::string("expected a number after '") + f.sign + "', got " + got);
                }
                if (f.sign == '-') v = negate(v);
                origin = Origin::SignedNumber;
                vbegin = f.begin;
                frames_.pop_back();
                continue;
            }
            if (cur_.type == TokenType::Plus || cur_.type == TokenType::Minus) {
                bool real = (origin == Origin::Number || origin == Origin::SignedNumber) &&
                            (v->kind == Kind::Int || v->kind == Kind::Float);
                if (!real)
                    src_.fail(cur_.begin, "operator " + describe(cur_) + " may only join a real and an imaginary number");
                v = complex_sum(v, vbegin);
                origin = Origin::ComplexSum;
                continue;
            }
            if (cur_.type == TokenType::Operator) src_.fail(cur_.begin, "operator " + describe(cur_) + " is not allowed");

            if (f.type == Frame::Top || f.type == Frame::TopTuple) {
                bool ends = cur_.type == TokenType::Newline || cur_.type == TokenType::End;
                if (cur_.type == TokenType::Comma) {
                    f.type = Frame::TopTuple;
                    if (sink_) give(f, *v);
                    else items_.push_back(v);
                    advance();
                    if (cur_.type != TokenType::Newline && cur_.type != TokenType::End) {
                        if (sink_) next_item(f);
                        break;  // next element
                    }
                } else if (f.type == Frame::TopTuple && ends) {
                    if (sink_) give(f, *v);
                    else items_.push_back(v);
                } else {
                    if (cur_.type == TokenType::Newline) {
                        advance();
                        if (cur_.type != TokenType::End) expected("end of text");
                    }
                    if (cur_.type != TokenType::End) expected("',' or end of text");
                    if (sink_ && !is_container(*v)) sink_->scalar(*v);
                    return v;
                }
                if (sink_) {
                    f.type = Frame::Tuple;
                    v = close_into_sink(f);
                    f = Frame{Frame::Top};
                    origin = Origin::Other;
                    continue;
                }
                v = close_sequence(Frame::Tuple);
                f.type = Frame::Top;
                origin = Origin::Other;
                continue;
            }

            expect_after_value(f);
            if (f.type == Frame::Brace) {
                f.type = cur_.type == TokenType::Colon ? Frame::Dict : Frame::Set;
                if (sink_) {
                    check_hashable(*v, vbegin);
                    if (f.type == Frame::Dict) sink_->begin_dict(is_container(*v));
                    else sink_->begin_set(is_container(*v));
                }
            }
            if (f.type == Frame::Paren) {
                if (cur_.type == TokenType::Comma) {
                    f.type = Frame::Tuple;
                } else {
                    // Grouping parentheses: the value passes through unchanged.
                    frames_.pop_back();
                    --depth_;
                    advance();
                    continue;
                }
            }
            if (sink_) {
                if (f.type == Frame::Dict && !f.awaiting_value) {
                    check_hashable(*v, vbegin);
                    if (!is_container(*v)) hand_scalar(*v);
                    f.awaiting_value = true;
                    advance();
                    break;  // the entry's value
                }
                if (f.type == Frame::Set) check_hashable(*v, vbegin);
                f.awaiting_value = false;
                give(f, *v);
                if (cur_.type == TokenType::Comma) {
                    advance();
                    if (!closes(f)) {
                        next_item(f);
                        break;  // next element
                    }
                }
                vbegin = f.begin;
                v = close_into_sink(f);
                origin = Origin::Other;
                frames_.pop_back();
                --depth_;
                advance();
                continue;
            }
            if (f.type == Frame::Dict && !f.awaiting_value) {
                hashes_.push_back(hash_of(*v, vbegin));
                items_.push_back(v);
                f.awaiting_value = true;
                advance();
                break;  // the entry's value
            }
            if (f.type == Frame::Set) hashes_.push_back(hash_of(*v, vbegin));
            if (f.type == Frame::Call && f.has_keywords && !f.awaiting_value)
                src_.fail(vbegin, "positional argument follows keyword argument");
            f.awaiting_value = false;
            items_.push_back(v);
            if (cur_.type == TokenType::Comma) {
                advance();
                if (!closes(f)) break;  // next element
            }
            // The closing bracket.
            v = f.type == Frame::Dict ? close_dict(f)
                : f.type == Frame::Set ? close_set(f)
                : f.type == Frame::Call ? close_call(f)
                                        : close_sequence(f.type);
            vbegin = f.type == Frame::Call ? f.name_begin : f.begin;
            origin = Origin::Other;
            frames_.pop_back();
            --depth_;
            advance();
        }
    }
}

// Handing over to a sink, a scalar just read (cur_ is the token after it)
// that is an item of the innermost list, tuple or dict, or a dict's key,
// goes over at once by `hand` where a comma or the closing follows (a
// key: its colon), as the general way after the value would do it, in
// fewer steps. Next: the next item starts at cur_. Closed: the container
// closed after it, and v and vbegin are its stand-in and start. No:
// nothing was done, the value takes the general way.
template <class Hand>
[[gnu::always_inline]] inline Parser::Direct Parser::direct(Hand hand, Value*& v, std::size_t& vbegin) {
    Frame& f = frames_.back();
    if (f.type == Frame::Dict && !f.awaiting_value) {
        if (cur_.type != TokenType::Colon) return Direct::No;
        hand();
        f.awaiting_value = true;
        advance();
        return Direct::Next;
    }
    if (f.type != Frame::List && f.type != Frame::Tuple && f.type != Frame::Dict) return Direct::No;
    const bool comma = cur_.type == TokenType::Comma;
    if (!comma && !closes(f)) return Direct::No;
    hand();
    ++f.count;
    f.awaiting_value = false;
    if (comma) {
        scalar_run(f);
        advance();
        if (!closes(f)) {
            next_item(f);
            return Direct::Next;
        }
    }
    vbegin = f.begin;
    v = close_into_sink(f);
    frames_.pop_back();
    --depth_;
    advance();
    return Direct::Closed;
}

// The current Number token, negated with `negative`, and the token after
// it read. With a sink, direct() hands it over where it can, an exact one
// without a Value made for it; otherwise (Direct::No) v is its value.
[[gnu::always_inline]] inline Parser::Direct Parser::number_item(bool negative, Value*& v, std::size_t& vbegin) {
    if (sink_ && cur_.number_exact) {
        const bool integral = cur_.number_form == NumberForm::Decimal;
        const std::uint64_t bits = cur_.number_bits;
        advance();
        const Direct d = direct(
            [&] {
                if (integral) {
                    const auto i = static_cast<std::int64_t>(bits);
                    sink_->integer(negative ? -i : i);
                } else {
                    const double f = std::bit_cast<double>(bits);
                    sink_->floating(negative ? -f : f);
                }
            },
            v, vbegin);
        if (d == Direct::No) v = exact_value(integral, bits, negative);
        return d;
    }
    v = number(negative);
    advance();
    if (!sink_) return Direct::No;
    return direct([&] { hand_scalar(*v); }, v, vbegin);
}

// The plain scalar at p if it is followed right away by `follow` or by
// `closer` (0: none): a number in scan_plain_number's forms with an
// optional minus sign before it, a one-quote ASCII string without escapes
// of up to 64 bytes, True, False or None. Returns the offset after what
// follows it, or 0 for anything else.
std::size_t Parser::plain_scalar(std::size_t p, char follow, char closer, ScalarAhead& out) const {
    const std::string_view t = src_.text();
    const std::size_t n = t.size();
    const char c = t[p];
    if (c == '\'' || c == '"') {
#if defined(__SSE2__)
        for (std::size_t at = p + 1; at < p + 65; at += 16) {
            if (at + 16 > n) return 0;
            const unsigned hits = plain_string_stops(t.data() + at, c);
            if (hits == 0) continue;
            const std::size_t close = at + static_cast<unsigned>(__builtin_ctz(hits));
            // '' may be an empty string or a triple quote: the lexer tells.
            if (t[close] != c || close == p + 1 || close + 1 >= n) return 0;
            out.closes = closer && t[close + 1] == closer;
            if (t[close + 1] != follow && !out.closes) return 0;
            out.kind = ScalarAhead::Text;
            out.begin = p + 1;
            out.end = close;
            return close + 2;
        }
#endif
        return 0;
    }
    std::size_t q = p;
    out.negative = c == '-';
    if (out.negative) ++q;
    if (q < n && is_decimal_digit(t[q])) {
        PlainNumber number;
        const std::size_t end = scan_plain_number(t, q, number);
        if (end == 0 || end >= n) return 0;
        out.closes = closer && t[end] == closer;
        if (t[end] != follow && !out.closes) return 0;
        out.form = number.form;
        out.kind = !number.exact ? ScalarAhead::Number : number.form == NumberForm::Decimal ? ScalarAhead::Integer
                                                                                           : ScalarAhead::Float;
        out.bits = number.bits;
        out.begin = q;
        out.end = end;
        return end + 1;
    }
    if (out.negative) return 0;
    const std::size_t len = c == 'F' ? 5 : 4;  // False, or True and None
    out.constant = constant_named(t.substr(p, len));
    if (!out.constant) return 0;
    if (p + len >= n) return 0;
    out.closes = closer && t[p + len] == closer;
    if (t[p + len] != follow && !out.closes) return 0;
    out.kind = ScalarAhead::Constant;
    return p + len + 1;
}

// Handing over to a sink, after a comma in the innermost list, tuple or
// dict: the items that follow, as long as each is a plain scalar (a dict's:
// a plain string key, a colon and a plain scalar) followed right away by a
// comma, are read straight from the text and handed over with the same
// calls the token by token way makes, without tokens; so is one followed
// by the closing bracket, which the lexer then reads. It stops before the
// first item that is anything else, where the lexer goes on, so what it
// can't read, failures included, the general way reads.
void Parser::scalar_run(Frame& f) {
    const std::string_view t = src_.text();
    const std::size_t n = t.size();
    std::size_t p = lexer_.position();
    const char closer = closer_of(t[f.begin]);
    for (;;) {
        std::size_t at = p;
        if (at < n && t[at] == ' ') ++at;
        else if (at < n && t[at] == '\n') at = skip_blanks(t, at + 1);
        if (at >= n) break;
        ScalarAhead key;
        if (f.type == Frame::Dict) {
            const std::size_t after_key = plain_scalar(at, ':', 0, key);
            if (after_key == 0 || key.kind != ScalarAhead::Text) break;
            at = after_key;
            if (at < n && t[at] == ' ') ++at;
            if (at >= n) break;
        }
        ScalarAhead item;
        const std::size_t after = plain_scalar(at, ',', closer, item);
        if (after == 0) break;
        next_item(f);
        if (f.type == Frame::Dict) {
            sink_->text(false, t.substr(key.begin, key.end - key.begin));
            f.awaiting_value = true;
        }
        switch (item.kind) {
        case ScalarAhead::Integer: {
            const auto i = static_cast<std::int64_t>(item.bits);
            sink_->integer(item.negative ? -i : i);
            break;
        }
        case ScalarAhead::Float: {
            const double d = std::bit_cast<double>(item.bits);
            sink_->floating(item.negative ? -d : d);
            break;
        }
        case ScalarAhead::Text: sink_->text(false, t.substr(item.begin, item.end - item.begin)); break;
        case ScalarAhead::Constant: sink_->scalar(*item.constant); break;
        case ScalarAhead::Number: {
            const std::string_view literal = t.substr(item.begin, item.end - item.begin);
            if (item.form == NumberForm::Float) {
                const double d = plain_float_value(literal);
                sink_->floating(item.negative ? -d : d);
            } else {
                hand_scalar(*plain_number_value(literal, item.form, *arena_, item.negative));
            }
            break;
        }
        }
        ++f.count;
        f.awaiting_value = false;
        if (item.closes) {
            p = after - 1;
            break;
        }
        p = after;
    }
    lexer_.skip_to(p);
}

// A complete item of the container f: a scalar goes to the sink now (a
// container went as it was read). Between items nothing is alive that the
// scratch arena holds, so that is where it starts afresh.
[[gnu::always_inline]] inline void Parser::give(Frame& f, const Value& v) {
    if (f.type == Frame::Tuple || f.type == Frame::TopTuple) {
        if (f.unhashable == Kind::None) {
            if (v.kind == Kind::List || v.kind == Kind::Dict || v.kind == Kind::Set) f.unhashable = v.kind;
            else if (v.kind == Kind::Tuple) f.unhashable = static_cast<Kind>(v.i);
        }
    }
    if (!is_container(v)) hand_scalar(v);
    ++f.count;
}

[[gnu::always_inline]] inline void Parser::hand_scalar(const Value& v) {
    sink_->scalar(v);
    constexpr std::size_t kScratchValues = 4096;
    if (++scratch_values_ == kScratchValues) {
        scratch_values_ = 0;
        scratch_ = std::make_unique<Arena>();
        arena_ = scratch_.get();
    }
}

// A key or set element that Python could not hash fails where it stands,
// with the message hashing it would give.
void Parser::check_hashable(const Value& v, std::size_t begin) const {
    Kind unhashable = v.kind == Kind::Tuple ? static_cast<Kind>(v.i)
                      : (v.kind == Kind::List || v.kind == Kind::Dict || v.kind == Kind::Set) ? v.kind
                                                                                              : Kind::None;
    if (unhashable == Kind::None) return;
    Value stand_in;
    stand_in.kind = unhashable;
    hash_of(stand_in, begin);
}

// Another item follows the f.count ones given.
[[gnu::always_inline]] inline void Parser::next_item(Frame& f) {
    switch (f.type) {
    case Frame::Tuple:
    case Frame::TopTuple:
        if (f.count == 3 && !f.grown) {
            f.grown = true;
            sink_->tuple_grows();
        } else if (f.grown) {
            sink_->more(Kind::Tuple, f.count);
        }
        return;
    case Frame::List: sink_->more(Kind::List, f.count); return;
    case Frame::Set: sink_->more(Kind::Set, f.count); return;
    case Frame::Dict: sink_->more(Kind::Dict, f.count); return;
    default: return;
    }
}

// Ends the container of f in the sink; its value is a stand-in that tells
// what it was.
Value* Parser::close_into_sink(Frame& f) {
    switch (f.type) {
    case Frame::List: sink_->end_list(); return marker(Kind::List, Kind::None);
    case Frame::Dict: sink_->end_dict(); return marker(Kind::Dict, Kind::None);
    case Frame::Set: sink_->end_set(); return marker(Kind::Set, Kind::None);
    default: sink_->end_tuple(f.count, f.grown); return marker(Kind::Tuple, f.unhashable);
    }
}

Value* Parser::empty_into_sink(Kind kind) {
    marker_.kind = kind;
    marker_.i = static_cast<std::int64_t>(Kind::None);
    sink_->scalar(marker_);
    return &marker_;
}

Value* Parser::marker(Kind kind, Kind unhashable) {
    marker_.kind = kind;
    marker_.i = static_cast<std::int64_t>(unhashable);
    return &marker_;
}

// All that may follow a value, where the common cases did not: a Brace
// after its first item takes a colon too; anything else fails.
void Parser::check_after_value(const Frame& f) const {
    const char* close = f.type == Frame::List                                               ? "']'"
                        : (f.type == Frame::Paren || f.type == Frame::Tuple || f.type == Frame::Call) ? "')'"
                                                                                                      : "'}'";
    if (f.type == Frame::Dict && !f.awaiting_value) {
        if (cur_.type != TokenType::Colon) expected("':'");
        return;
    }
    if (cur_.type == TokenType::Comma || closes(f)) return;
    if (f.type == Frame::Brace) {
        if (cur_.type != TokenType::Colon) expected(std::string("':', ',' or ") + close);
        return;
    }
    expected(std::string("',' or ") + close);
}

}  // namespace
}  // namespace literal

void LiteralSink::integer(std::int64_t i) {
    Value v;
    v.kind = Kind::Int;
    v.i = i;
    scalar(v);
}

void LiteralSink::floating(double d) {
    Value v;
    v.kind = Kind::Float;
    v.f = d;
    scalar(v);
}

void LiteralSink::text(bool bytes, std::string_view chars) {
    Value v;
    v.kind = bytes ? Kind::Bytes : Kind::Str;
    TextSpan spare{};
    v.set_text(chars, spare);
    scalar(v);
}

Value* parse_literal(std::string_view text, Arena& arena, const ParseOptions& options) {
    try {
        return literal::Parser(text, arena, options).run();
    } catch (const ParseError& e) {
        if (!literal::is_shown_table(text)) throw;
        throw ParseError(e.line(), e.column(), std::string(literal::kShownTableMessage));
    }
}

void parse_literal_into(std::string_view text, LiteralSink& sink) {
    try {
        literal::Parser(text, sink).run();
    } catch (const ParseError& e) {
        if (!literal::is_shown_table(text)) throw;
        throw ParseError(e.line(), e.column(), std::string(literal::kShownTableMessage));
    }
}

}  // namespace lumeridge::core
