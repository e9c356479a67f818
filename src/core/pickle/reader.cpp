#include "core/pickle/reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/container/file_kind.h"
#include "core/container/unread_kind.h"
#include "core/pickle/file_bytes.h"
#include "core/pickle/joblib_arrays.h"
#include "core/pickle/library_values.h"
#include "core/pickle/named_constructors.h"
#include "core/pickle/nesting.h"
#include "core/pickle/opcode_stream.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/text_codecs.h"
#include "core/value/memory_block.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;
using pickle_names::CallForm;

// Starts with the byte at the highest address, so 01 02 becomes 0x02 and then 0x0201, whatever the
// machine's own byte order. n must be at most 8.
std::uint64_t load_le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// BINFLOAT's eight bytes: an IEEE double, most significant byte first.
double big_endian_double(const unsigned char* p) {
    std::uint64_t bits;
    std::memcpy(&bits, p, 8);
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
    return std::bit_cast<double>(bits);
}

// Text that is all whitespace gives an empty view, which the callers must test for before they
// index it.
std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Two's complement, little-endian, as LONG1 and LONG4 store integers.
Value* decode_long(std::string_view bytes, Arena& arena) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0) return arena.integer(std::int64_t{0});
    bool negative = p[n - 1] & 0x80;
    if (n <= 8) {
        std::uint64_t u = load_le(p, static_cast<int>(n));
        if (negative && n < 8) u |= ~std::uint64_t{0} << (8 * n);
        return arena.integer(static_cast<std::int64_t>(u));
    }
    mpz_class v;
    if constexpr (std::endian::native == std::endian::little && sizeof(mp_limb_t) == 8) {
        // On this layout the bytes are the limbs, low limb first: copied in
        // with the top limb sign-extended, a negative number's magnitude is
        // its two's complement over whole limbs.
        const std::size_t limbs = (n + 7) / 8;
        mp_limb_t* d = mpz_limbs_write(v.get_mpz_t(), static_cast<mp_size_t>(limbs));
        d[limbs - 1] = negative ? ~mp_limb_t{0} : 0;
        std::memcpy(d, p, n);
        if (negative) {
            mpn_com(d, d, static_cast<mp_size_t>(limbs));
            mpn_add_1(d, d, static_cast<mp_size_t>(limbs), 1);
        }
        const auto size = static_cast<mp_size_t>(limbs);
        mpz_limbs_finish(v.get_mpz_t(), negative ? -size : size);
    } else {
        mpz_import(v.get_mpz_t(), n, -1, 1, 0, 0, p);
        if (negative) {
            mpz_class base;
            mpz_ui_pow_ui(base.get_mpz_t(), 2, 8 * n);
            v -= base;
        }
    }
    return arena.integer(std::move(v));
}

class Unpickler {
public:
    Unpickler(std::string_view data, Arena& arena, const ReadOptions& options)
        : in_(data, options.highest_protocol), arena_(arena), options_(options) {}

    // Reads from byte `from` of the source's room, bringing bytes in as the
    // pickle asks for them; offsets count from `from`.
    Unpickler(ByteSource& source, std::size_t from, Arena& arena, const ReadOptions& options)
        : in_(source, from, options.highest_protocol), arena_(arena), options_(options) {}

    // The bytes read, up to and including STOP, once run() has returned.
    std::size_t consumed() const { return in_.consumed(); }

    Value* run() {
        try {
            // Protocol 4 brought the latest opcodes take_common() takes, so
            // a reader that knows it takes them all without asking each.
            const bool fast = in_.highest() >= 4;
            for (;;) {
                if (fast && take_common()) continue;
                if (in_.next().code == STOP) break;
                step(in_.op());
            }
            Value* root = pop();
            deque_trims_.finish();
            // A walk that enters more containers than the arena holds has
            // met shared ones again: the walk that measures each once is
            // the faster one from there.
            WalkBudget walk;
            walk.containers = std::min(walk.containers, arena_.value_count());
            // A value of which every container has one place only is a tree
            // whose height was followed while it was built; only a shared
            // one, or one that looks too deep, is measured by a walk.
            const bool measure = shared_ || height(root) > kMaxNesting;
            if (measure && nesting_exceeds(*root, kMaxNesting, walk))
                fail("the value nests containers deeper than " + std::to_string(kMaxNesting) + " levels");
            return root;
        } catch (const PickleError&) {
            throw;
        } catch (const Error& e) {
            fail(e.what());
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const { in_.fail(what); }

    // The array whose bytes follow a joblib wrapper's BUILD, taken off the
    // stream as joblib.load takes them.
    Value* joblib_array(const Value& wrapper) {
        const std::size_t start = in_.consumed();
        Value* array = joblib_array_bytes(wrapper);
        if (options_.raw_spans) options_.raw_spans->push_back({start, in_.consumed() - start});
        return array;
    }

    Value* joblib_array_bytes(const Value& wrapper) {
        pickle_names::JoblibArray layout = pickle_names::joblib_array_of(wrapper);
        if (layout.objects) return nested_object_array();
        if (layout.padded) in_.raw(static_cast<unsigned char>(in_.raw(1)[0]));
        return pickle_names::joblib_array(layout, in_.raw(layout.data_size), arena_);
    }

    // An object array joblib wrote as a pickle of its own, read by a reader
    // of its own: a plain pickle, with its own memo.
    Value* nested_object_array() {
        std::size_t used = 0;
        Value* v = nullptr;
        try {
            if (ByteSource* s = in_.source()) {
                Unpickler inner(*s, in_.source_offset(), arena_, options_);
                inner.joblib_ = false;
                v = inner.run();
                used = inner.consumed();
            } else {
                Unpickler inner(in_.rest(), arena_, options_);
                inner.joblib_ = false;
                v = inner.run();
                used = inner.consumed();
            }
        } catch (const PickleError& e) {
            fail(std::string("in the pickle of a joblib object array: ") + e.what());
        }
        if (v->kind != Kind::Object || v->obj->form != ObjectForm::NumpyArray)
            fail("the pickle of a joblib object array holds no array");
        in_.raw(used);
        return v;
    }

    // Stack position of the last MARK. pop() and top() can't reach values below it until the MARK
    // is removed.
    std::size_t fence() const { return marks_.empty() ? 0 : marks_.back(); }

    [[noreturn]] void underflow() const {
        fail(marks_.empty() ? "the stack is empty" : "the stack is empty above the last MARK");
    }

    void push(Value* v) { stack_.push_back(v); }

    // Heights of containers this reader made (see Value::read_height): a
    // container is given items only while it is on the stack, in no other
    // container, unless a reference to it comes back (memo, DUP) or someone
    // else made it; then shared_ is set and heights are not relied on.
    // Values other than containers this reader made hold 0.
    static int height(const Value* v) { return v->read_height; }
    static void grow_height(Value* c, const Value* item) {
        const int h = height(item) + 1;
        if (h > c->read_height) c->read_height = static_cast<std::uint16_t>(std::min(h, 0xFFFF));
    }
    Value* made(Value* c) {
        c->read_height = 1;
        return c;
    }
    template <class Items>
    Value* made(Value* c, const Items& items) {
        made(c);
        for (const Value* item : items) grow_height(c, item);
        return c;
    }
    // A value that may stand somewhere already, or whose contents this
    // reader didn't place.
    Value* foreign(Value* v) {
        if (v->is_container()) shared_ = true;
        return v;
    }

    Value* pop() {
        if (stack_.size() <= fence()) underflow();
        Value* v = stack_.back();
        stack_.pop_back();
        return v;
    }

    Value* top() {
        if (stack_.size() <= fence()) underflow();
        return stack_.back();
    }

    // Leaves the items on the stack. From here on fence() is that of the MARK before, against
    // which APPENDS, SETITEMS and ADDITEMS check their target.
    std::size_t pop_mark() {
        if (marks_.empty()) fail("there is no MARK to take items from");
        std::size_t m = marks_.back();
        marks_.pop_back();
        return m;
    }

    // Items since the last MARK, which is removed; the caller truncates the
    // stack to the returned position when done with them.
    std::size_t mark_items(std::vector<Value*>& items) {
        std::size_t m = pop_mark();
        items.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
        return m;
    }

    void memo_put(std::uint64_t idx, Value* v) {
        // Indices are dense in practice; a far one goes to a map so that
        // a huge index in the data never sizes an allocation. The table
        // grows with the entries really stored, not with its own size, or
        // a run of ever larger indices would double it per opcode.
        if (idx < memo_.size()) {
            if (!memo_[idx]) ++memo_count_;
            memo_[idx] = v;
            return;
        }
        if (idx == memo_.size()) {  // the usual case: the next index
            memo_.push_back(v);
            ++memo_count_;
            return;
        }
        if (idx < memo_count_ * 2 + 1024) {
            memo_.resize(idx + 1, nullptr);
            memo_[idx] = v;
            ++memo_count_;
            return;
        }
        auto [it, added] = far_memo_.insert_or_assign(idx, v);
        if (added) ++memo_count_;
    }

    Value* memo_get(std::uint64_t idx) {
        // A null slot is not yet a failure: an index put in far_memo_ early on may have come
        // within the table's size since, and is still found there. The table is asked first
        // because later stores to such an index go to it.
        if (idx < memo_.size() && memo_[idx]) return memo_[idx];
        if (!far_memo_.empty())
            if (auto it = far_memo_.find(idx); it != far_memo_.end()) return it->second;
        fail("memo index " + std::to_string(idx) + " was never stored");
    }

    // Only ASCII is accepted, since the pickle doesn't say in which encoding an 8-bit string was
    // written.
    Value* ascii_text(std::string_view raw) {
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x80)
                fail("an 8-bit string holds the non-ASCII byte \\x" +
                     pickle_text::printable(std::string_view(&c, 1)).substr(2));
        return arena_.str(raw);
    }

    Value* utf8_text(std::string_view s) {
        if (!pickle_text::valid_utf8(s)) fail("the text is not valid UTF-8");
        if (in_place(s)) return arena_.str_in_place(s, options_.input_owner);
        return arena_.str(s);
    }

    Value* byte_string(std::string_view s) {
        if (in_place(s)) return arena_.bytes_in_place(s, options_.input_owner);
        return arena_.bytes(s);
    }

    // Small strings are cheaper copied than a reason to keep the whole
    // input alive; an array's data or a text of some lines is not: its copy
    // is fresh memory, whose first touch costs about as much as reading and
    // showing the text.
    bool in_place(std::string_view s) const { return s.size() >= kInPlaceBytes && options_.input_owner; }
    static constexpr std::size_t kInPlaceBytes = std::size_t{1} << 10;

    Value* text_int(std::string_view line, bool is_long) {
        std::string_view t = trim(line);
        // Python 2 wrote long integers with a suffix, as in 123L. One L is dropped for LONG; for
        // INT it stays and fails the digit check.
        if (is_long && !t.empty() && t.back() == 'L') t.remove_suffix(1);
        std::string_view digits = t;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
        bool ok = !digits.empty();
        // Checked here so that mpz_class below never gets bad text: it would throw a standard
        // exception, which run() doesn't turn into a PickleError.
        for (char c : digits) ok = ok && c >= '0' && c <= '9';
        if (!ok) fail("'" + pickle_text::printable(line) + "' is no integer");
        std::int64_t small = 0;
        // from_chars accepts a minus sign but no plus. t has at least one digit by now, so t[0]
        // exists.
        std::string_view from_chars_text = t[0] == '+' ? t.substr(1) : t;
        auto [ptr, ec] = std::from_chars(from_chars_text.data(), from_chars_text.data() + from_chars_text.size(), small);
        if (ec == std::errc() && ptr == from_chars_text.data() + from_chars_text.size()) return arena_.integer(small);
        // Reached when the number doesn't fit in 64 bits, such as 9223372036854775808.
        return arena_.integer(mpz_class(std::string(from_chars_text), 10));
    }

    Value* text_float(std::string_view line) {
        std::string_view t = trim(line);
        if (!t.empty() && t[0] == '+') t.remove_prefix(1);
        double d = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        // Out of range parses to inf as Python's float() does.
        if (t.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != t.data() + t.size())
            fail("'" + pickle_text::printable(line) + "' is no floating-point number");
        // from_chars leaves d unchanged when the number is out of range, so strtod supplies it:
        // infinity for 1e400, zero for 1e-400.
        if (ec == std::errc::result_out_of_range) d = std::strtod(std::string(t).c_str(), nullptr);
        return arena_.floating(d);
    }

    Value* string_opcode(std::string_view line) {
        std::string_view body = line;
        while (!body.empty() && (body.back() == '\r' || body.back() == ' ')) body.remove_suffix(1);
        // The argument is written with its quotes, which must be the same at both ends. The length
        // test keeps a lone quote from passing as both.
        if (body.size() < 2 || body.front() != body.back() || (body.front() != '\'' && body.front() != '"'))
            fail("the STRING argument is not quoted");
        std::string raw = pickle_text::decode_string_escapes(body.substr(1, body.size() - 2));
        return ascii_text(raw);
    }

    Value* global(std::string_view module, std::string_view name) {
        // proto_ goes along because the protocol decides how Python 2 names are read, so PROTO has
        // to be handled before the first name.
        Value* g = pickle_names::resolve_global(module, name, proto_, arena_);
        if (!g)
            fail("pickle names '" + pickle_text::printable(module) + "." + pickle_text::printable(name) +
                 "', which is not rebuilt");
        return g;
    }

    Value* call(Value* callable, const Value& args, CallForm form) {
        if (args.kind != Kind::Tuple)
            fail(std::string("the arguments are a '") + kind_type_name(args.kind) + "' value, not a tuple");
        call_args_.assign(args.seq->items.begin(), args.seq->items.end());
        return pickle_names::call_global(*callable, call_args_, nullptr, form, arena_);
    }

    Value* persistent(Value* id) {
        if (!options_.persistent) fail("a persistent ID is not rebuilt");
        return options_.persistent->load(*id, arena_);
    }

    void step(const Opcode& a);

    // The commonest opcodes of most pickles (numbers, short texts, marks,
    // empty containers, the memo), taken straight from the bytes when they
    // can't fail here: that spares each the general decoding and its two
    // indirect jumps. Returns false, taking nothing, for any other opcode
    // or any case that could fail, which the general path then reports.
    bool take_common() {
        const unsigned char* p = in_.peek(9);
        if (!p) return false;
        switch (p[0]) {
        case BINFLOAT:
            push(arena_.floating(big_endian_double(p + 1)));
            in_.skip(9);
            return true;
        case BININT1:
            push(arena_.integer(p[1]));
            in_.skip(2);
            return true;
        case BININT2:
            push(arena_.integer(p[1] | p[2] << 8));
            in_.skip(3);
            return true;
        case BININT: {
            const std::uint32_t u = std::uint32_t{p[1]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]} << 16 |
                                    std::uint32_t{p[4]} << 24;
            push(arena_.integer(static_cast<std::int32_t>(u)));
            in_.skip(5);
            return true;
        }
        case LONG1: {
            const std::size_t n = p[1];
            if (n > 8 || !(p = in_.peek(2 + n))) return false;
            push(decode_long(std::string_view(reinterpret_cast<const char*>(p + 2), n), arena_));
            in_.skip(2 + n);
            return true;
        }
        case SHORT_BINUNICODE: {
            const std::size_t n = p[1];
            if (!(p = in_.peek(2 + n))) return false;
            const std::string_view text(reinterpret_cast<const char*>(p + 2), n);
            if (!pickle_text::valid_utf8(text)) return false;
            // At most 255 bytes, so always copied: a text is left in the
            // input only from kInPlaceBytes on.
            static_assert(kInPlaceBytes > 255);
            push(arena_.str(text));
            in_.skip(2 + n);
            return true;
        }
        case MARK:
            marks_.push_back(stack_.size());
            in_.skip(1);
            return true;
        case NONE: push(arena_.none()); break;
        case NEWTRUE: push(arena_.boolean(true)); break;
        case NEWFALSE: push(arena_.boolean(false)); break;
        case EMPTY_LIST: push(made(arena_.list())); break;
        case EMPTY_DICT: push(made(arena_.dict())); break;
        case EMPTY_TUPLE: push(made(arena_.tuple())); break;
        case MEMOIZE:
            if (stack_.size() <= fence()) return false;
            memo_put(memo_count_, stack_.back());
            break;
        case BINPUT:
            if (stack_.size() <= fence()) return false;
            memo_put(p[1], stack_.back());
            in_.skip(2);
            return true;
        case BINGET:
            if (p[1] >= memo_.size() || !memo_[p[1]]) return false;
            push(foreign(memo_[p[1]]));
            in_.skip(2);
            return true;
        default: return false;
        }
        in_.skip(1);  // the opcodes of one byte
        return true;
    }

    OpcodeStream in_;
    Arena& arena_;
    std::vector<Value*, BlockAllocator<Value*>> stack_;
    std::vector<std::size_t> marks_;
    std::vector<Value*, BlockAllocator<Value*>> memo_;
    std::unordered_map<std::uint64_t, Value*> far_memo_;
    std::size_t memo_count_ = 0;
    int proto_ = 0;
    // After a joblib wrapper's BUILD its array's bytes follow; a pickle nested
    // there is a plain one.
    bool joblib_ = true;
    ReadOptions options_;
    std::vector<Value*> items_;
    std::vector<Value*> call_args_;  // a call's arguments, copied out of their tuple
    pickle_names::DequeTrims deque_trims_;
    bool shared_ = false;
};

void Unpickler::step(const Opcode& a) {
    switch (a.code) {
    case MARK: marks_.push_back(stack_.size()); break;
    case POP:
        if (stack_.size() > fence()) stack_.pop_back();
        else if (!marks_.empty()) marks_.pop_back();
        else underflow();
        break;
    case POP_MARK: stack_.resize(pop_mark()); break;
    case DUP: push(foreign(top())); break;

    case NONE: push(arena_.none()); break;
    case NEWTRUE: push(arena_.boolean(true)); break;
    case NEWFALSE: push(arena_.boolean(false)); break;
    case INT: {
        std::string_view line = a.text;
        if (line == "00") push(arena_.boolean(false));
        else if (line == "01") push(arena_.boolean(true));
        else push(text_int(line, false));
        break;
    }
    case LONG: push(text_int(a.text, true)); break;
    case BININT:
    case BININT1:
    case BININT2: push(arena_.integer(static_cast<std::int64_t>(a.number))); break;
    case LONG1:
    case LONG4: push(decode_long(a.text, arena_)); break;
    case FLOAT: push(text_float(a.text)); break;
    case BINFLOAT:
        push(arena_.floating(big_endian_double(reinterpret_cast<const unsigned char*>(a.text.data()))));
        break;

    case STRING: push(string_opcode(a.text)); break;
    case BINSTRING:
    case SHORT_BINSTRING: push(ascii_text(a.text)); break;
    case UNICODE: push(arena_.str(pickle_text::decode_raw_unicode_escape(a.text))); break;
    case SHORT_BINUNICODE:
    case BINUNICODE:
    case BINUNICODE8: push(utf8_text(a.text)); break;
    case SHORT_BINBYTES:
    case BINBYTES:
    case BINBYTES8: push(byte_string(a.text)); break;

    case EMPTY_TUPLE: push(made(arena_.tuple())); break;
    case TUPLE1: {
        Value* a = pop();
        Value* t = arena_.tuple({a});
        push(made(t, t->seq->items));
        break;
    }
    case TUPLE2: {
        Value* b = pop();
        Value* a = pop();
        Value* t = arena_.tuple({a, b});
        push(made(t, t->seq->items));
        break;
    }
    case TUPLE3: {
        Value* c = pop();
        Value* b = pop();
        Value* a = pop();
        Value* t = arena_.tuple({a, b, c});
        push(made(t, t->seq->items));
        break;
    }
    case TUPLE: {
        std::size_t m = mark_items(items_);
        stack_.resize(m);
        push(made(arena_.tuple(items_), items_));
        break;
    }
    case EMPTY_LIST: push(made(arena_.list())); break;
    case LIST: {
        std::size_t m = mark_items(items_);
        stack_.resize(m);
        push(made(arena_.list(items_), items_));
        break;
    }
    case EMPTY_DICT: push(made(arena_.dict())); break;
    case DICT: {
        std::size_t m = pop_mark();
        if ((stack_.size() - m) % 2) fail("an odd number of items for a dict");
        Value* d = made(arena_.dict());
        d->dict->entries.reserve((stack_.size() - m) / 2);
        for (std::size_t i = m; i < stack_.size(); i += 2) {
            dict_set(*d, stack_[i], stack_[i + 1]);
            grow_height(d, stack_[i]);
            grow_height(d, stack_[i + 1]);
        }
        stack_.resize(m);
        push(d);
        break;
    }
    case EMPTY_SET: push(made(arena_.set())); break;
    case FROZENSET: {
        std::size_t m = pop_mark();
        Value* s = made(arena_.frozenset());
        for (std::size_t i = m; i < stack_.size(); ++i) {
            set_add(*s, stack_[i]);
            grow_height(s, stack_[i]);
        }
        stack_.resize(m);
        push(s);
        break;
    }

    case APPEND: {
        Value* v = pop();
        Value* target = top();
        if (target->kind == Kind::List) {
            target->seq->items.push_back(v);
            grow_height(target, v);
        } else {
            foreign(target);
            pickle_names::append_items(*target, {v}, arena_, &deque_trims_);
        }
        break;
    }
    case APPENDS: {
        std::size_t m = pop_mark();
        if (m == 0 || m <= fence()) underflow();
        Value* target = stack_[m - 1];
        if (target->kind == Kind::List) {
            auto& items = target->seq->items;
            items.insert(items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            for (std::size_t i = m; i < stack_.size(); ++i) grow_height(target, stack_[i]);
        } else {
            foreign(target);
            items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            pickle_names::append_items(*target, items_, arena_, &deque_trims_);
        }
        stack_.resize(m);
        break;
    }
    case SETITEM: {
        Value* v = pop();
        Value* k = pop();
        Value* target = top();
        if (target->kind == Kind::Dict) {
            dict_set(*target, k, v);
            grow_height(target, k);
            grow_height(target, v);
        } else {
            foreign(target);
            pickle_names::set_items(*target, {k, v}, arena_);
        }
        break;
    }
    case SETITEMS: {
        std::size_t m = pop_mark();
        if (m == 0 || m <= fence()) underflow();
        if ((stack_.size() - m) % 2) fail("an odd number of items for a dict");
        Value* target = stack_[m - 1];
        if (target->kind == Kind::Dict) {
            // Room for the batch, growing geometrically: a large dict
            // arrives in many batches, and growing to fit each one exactly
            // would copy the entries once per batch.
            auto& entries = target->dict->entries;
            std::size_t need = entries.size() + (stack_.size() - m) / 2;
            if (need > entries.capacity()) entries.reserve(std::max(need, 2 * entries.capacity()));
            for (std::size_t i = m; i < stack_.size(); i += 2) {
                dict_set(*target, stack_[i], stack_[i + 1]);
                grow_height(target, stack_[i]);
                grow_height(target, stack_[i + 1]);
            }
        } else {
            foreign(target);
            items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            pickle_names::set_items(*target, items_, arena_);
        }
        stack_.resize(m);
        break;
    }
    case ADDITEMS: {
        std::size_t m = pop_mark();
        if (m == 0 || m <= fence()) underflow();
        Value* target = stack_[m - 1];
        if (target->kind == Kind::Set) {
            for (std::size_t i = m; i < stack_.size(); ++i) {
                set_add(*target, stack_[i]);
                grow_height(target, stack_[i]);
            }
        } else {
            foreign(target);
            items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            pickle_names::add_items(*target, items_);
        }
        stack_.resize(m);
        break;
    }

    case GET: push(foreign(memo_get(in_.memo_index(a.text)))); break;
    case BINGET:
    case LONG_BINGET: push(foreign(memo_get(a.number))); break;
    case PUT: {
        std::uint64_t idx = in_.memo_index(a.text);
        memo_put(idx, top());
        break;
    }
    case BINPUT:
    case LONG_BINPUT: memo_put(a.number, top()); break;
    case MEMOIZE: memo_put(memo_count_, top()); break;

    case GLOBAL: push(foreign(global(a.text, a.second_line))); break;
    case STACK_GLOBAL: {
        Value* name = pop();
        Value* module = pop();
        if (name->kind != Kind::Str || module->kind != Kind::Str) fail("the module and name are not both str");
        push(foreign(global(module->str(), name->str())));
        break;
    }
    case REDUCE: {
        Value* args = pop();
        Value* callable = pop();
        push(foreign(call(callable, *args, CallForm::Call)));
        break;
    }
    case NEWOBJ: {
        Value* args = pop();
        Value* cls = pop();
        push(foreign(call(cls, *args, CallForm::New)));
        break;
    }
    case NEWOBJ_EX: {
        Value* kwargs = pop();
        Value* args = pop();
        Value* cls = pop();
        if (args->kind != Kind::Tuple || kwargs->kind != Kind::Dict) fail("the arguments are not a tuple and a dict");
        call_args_.assign(args->seq->items.begin(), args->seq->items.end());
        push(foreign(pickle_names::call_global(*cls, call_args_, kwargs, CallForm::New, arena_)));
        break;
    }
    case INST: {
        Value* cls = global(a.text, a.second_line);
        std::size_t m = mark_items(items_);
        stack_.resize(m);
        push(foreign(pickle_names::call_global(*cls, items_, nullptr, CallForm::Call, arena_)));
        break;
    }
    case OBJ: {
        std::size_t m = mark_items(items_);
        if (items_.empty()) fail("there is no class after the MARK");
        Value* cls = items_.front();
        items_.erase(items_.begin());
        stack_.resize(m);
        push(foreign(pickle_names::call_global(*cls, items_, nullptr, CallForm::Call, arena_)));
        break;
    }
    case BUILD: {
        Value* state = pop();
        pickle_names::apply_build(*foreign(top()), state, arena_);
        if (joblib_ && pickle_names::is_joblib_wrapper(*top())) stack_.back() = foreign(joblib_array(*top()));
        break;
    }

    case PERSID:
        if (!pickle_text::valid_utf8(a.text)) fail("the persistent ID is not valid UTF-8");
        push(foreign(persistent(arena_.str(a.text))));
        break;
    case BINPERSID: push(foreign(persistent(pop()))); break;
    case BYTEARRAY8: push(arena_.bytearray(a.text)); break;
    case NEXT_BUFFER:
        fail("the pickle takes an out-of-band buffer, whose data is not in the file but was handed to "
             "pickle.dumps apart");
    case READONLY_BUFFER: top(); break;
    case EXT1:
    case EXT2:
    case EXT4: fail("extension code " + std::to_string(static_cast<std::int64_t>(a.number)) + " is not rebuilt");

    case PROTO: proto_ = static_cast<int>(a.number); break;
    case FRAME: break;
    default: fail("the opcode is not read");
    }
}

}  // namespace

Value* read_pickle(std::string_view data, Arena& arena) { return read_pickle(data, arena, ReadOptions{}); }

Value* read_pickle(std::string_view data, Arena& arena, const ReadOptions& options) {
    return Unpickler(data, arena, options).run();
}

Value* read_pickle(ByteSource& source, std::size_t from, Arena& arena, std::size_t* end) {
    return read_pickle(source, from, arena, end, ReadOptions{});
}

Value* read_pickle(ByteSource& source, std::size_t from, Arena& arena, std::size_t* end, const ReadOptions& options) {
    Unpickler reader(source, from, arena, options);
    Value* root = reader.run();
    if (end) *end = from + reader.consumed();
    return root;
}

Document read_pickle_file(const std::string& path) {
    FileBytes file(path);
    Document doc;
    try {
        doc.root = read_pickle(file, 0, *doc.arena);
        doc.input_bytes = file.room().size();
    } catch (const PickleError& e) {
        // No pickle starts with the bytes that mark these kinds.
        file.bring(std::min(file.room().size(), container::kHeadBytes));
        std::string_view head = file.room().substr(0, std::min(file.ready(), container::kHeadBytes));
        std::string what = container::unread_kind_text(head);
        if (!what.empty()) throw PickleError(what, e.offset());
        throw;
    }
    return doc;
}

}  // namespace lumeridge::core
