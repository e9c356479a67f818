/*
 * Rebuilds a value by running a pickle's opcodes on a stack machine. run() fetches one opcode at a
 * time, and step() carries it out on the stack, the marks and the memo, making new values in the
 * caller's Arena. Plain data is built here, while names, calls and object state go to
 * pickle_names, which decides what can be rebuilt. The input is either a view that is complete
 * from the start or a ByteSource that is filled as reading advances. Errors found on the way leave
 * as a PickleError that gives the opcode and its offset.
 */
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

#include "core/pickle/file_bytes.h"
#include "core/pickle/named_constructors.h"
#include "core/pickle/nesting.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/text_codecs.h"
#include "core/value/memory_block.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;
using pickle_names::CallForm;

// Serves error messages. For 0 and for unknown bytes it returns null, and fail() then gives the
// offset alone.
const char* op_name(std::uint8_t op) {
    switch (op) {
    case MARK: return "MARK";
    case STOP: return "STOP";
    case POP: return "POP";
    case POP_MARK: return "POP_MARK";
    case DUP: return "DUP";
    case FLOAT: return "FLOAT";
    case INT: return "INT";
    case BININT: return "BININT";
    case BININT1: return "BININT1";
    case LONG: return "LONG";
    case BININT2: return "BININT2";
    case NONE: return "NONE";
    case PERSID: return "PERSID";
    case BINPERSID: return "BINPERSID";
    case REDUCE: return "REDUCE";
    case STRING: return "STRING";
    case BINSTRING: return "BINSTRING";
    case SHORT_BINSTRING: return "SHORT_BINSTRING";
    case UNICODE: return "UNICODE";
    case BINUNICODE: return "BINUNICODE";
    case APPEND: return "APPEND";
    case BUILD: return "BUILD";
    case GLOBAL: return "GLOBAL";
    case DICT: return "DICT";
    case EMPTY_DICT: return "EMPTY_DICT";
    case APPENDS: return "APPENDS";
    case GET: return "GET";
    case BINGET: return "BINGET";
    case INST: return "INST";
    case LONG_BINGET: return "LONG_BINGET";
    case LIST: return "LIST";
    case EMPTY_LIST: return "EMPTY_LIST";
    case OBJ: return "OBJ";
    case PUT: return "PUT";
    case BINPUT: return "BINPUT";
    case LONG_BINPUT: return "LONG_BINPUT";
    case SETITEM: return "SETITEM";
    case TUPLE: return "TUPLE";
    case EMPTY_TUPLE: return "EMPTY_TUPLE";
    case SETITEMS: return "SETITEMS";
    case BINFLOAT: return "BINFLOAT";
    case PROTO: return "PROTO";
    case NEWOBJ: return "NEWOBJ";
    case EXT1: return "EXT1";
    case EXT2: return "EXT2";
    case EXT4: return "EXT4";
    case TUPLE1: return "TUPLE1";
    case TUPLE2: return "TUPLE2";
    case TUPLE3: return "TUPLE3";
    case NEWTRUE: return "NEWTRUE";
    case NEWFALSE: return "NEWFALSE";
    case LONG1: return "LONG1";
    case LONG4: return "LONG4";
    case BINBYTES: return "BINBYTES";
    case SHORT_BINBYTES: return "SHORT_BINBYTES";
    case SHORT_BINUNICODE: return "SHORT_BINUNICODE";
    case BINUNICODE8: return "BINUNICODE8";
    case BINBYTES8: return "BINBYTES8";
    case EMPTY_SET: return "EMPTY_SET";
    case ADDITEMS: return "ADDITEMS";
    case FROZENSET: return "FROZENSET";
    case NEWOBJ_EX: return "NEWOBJ_EX";
    case STACK_GLOBAL: return "STACK_GLOBAL";
    case MEMOIZE: return "MEMOIZE";
    case FRAME: return "FRAME";
    default: return nullptr;
    }
}

// Starts with the byte at the highest address, so 01 02 becomes 0x02 and then 0x0201, whatever the
// machine's own byte order. n must be at most 8.
std::uint64_t load_le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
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
Value* decode_long(const unsigned char* p, std::size_t n, Arena& arena) {
    // Zero bytes stand for the number 0; the check also keeps p[n - 1] below within the data.
    if (n == 0) return arena.integer(std::int64_t{0});
    bool negative = p[n - 1] & 0x80;
    if (n <= 8) {
        std::uint64_t u = load_le(p, static_cast<int>(n));
        // Fills the bits above the n bytes with ones: the single byte ff is loaded as 0xff and
        // becomes 64 set bits, which is -1. With n of 8 there is nothing to fill, and a shift by
        // 64 would be undefined.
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
        // Set before the copy, so the bytes of the top limb that the copy doesn't reach hold the
        // sign. Nine bytes take (9 + 7) / 8 = 2 limbs, and the upper seven bytes of the second
        // come from here.
        d[limbs - 1] = negative ? ~mp_limb_t{0} : 0;
        std::memcpy(d, p, n);
        if (negative) {
            // Complement plus one turns the negative number into its magnitude. No carry can leave
            // the top limb, since only zero would cause one.
            mpn_com(d, d, static_cast<mp_size_t>(limbs));
            mpn_add_1(d, d, static_cast<mp_size_t>(limbs), 1);
        }
        const auto size = static_cast<mp_size_t>(limbs);
        // GMP keeps the sign in the size, so a negative size makes the number negative; the call
        // also drops leading zero limbs.
        mpz_limbs_finish(v.get_mpz_t(), negative ? -size : size);
    } else {
        // Reads the bytes as an unsigned number, low byte first. If the top bit is set, 2 to the
        // power 8n is then taken off, the rule by which a single ff would be 255 - 256 = -1.
        mpz_import(v.get_mpz_t(), n, -1, 1, 0, 0, p);
        if (negative) {
            mpz_class base;
            mpz_ui_pow_ui(base.get_mpz_t(), 2, 8 * n);
            v -= base;
        }
    }
    return arena.integer(std::move(v));
}

// Reads one pickle. begin_ <= p_ <= ready_ <= end_ must hold: bytes from ready_ on have no data
// yet and may be read only after need() or bring().
class Unpickler {
public:
    Unpickler(std::string_view data, Arena& arena)
        : begin_(reinterpret_cast<const unsigned char*>(data.data())),
          p_(begin_),
          end_(begin_ + data.size()),
          ready_(end_),
          arena_(arena) {}

    // Reads from byte `from` of the source's room, bringing bytes in as the
    // pickle asks for them; offsets count from `from`.
    Unpickler(ByteSource& source, std::size_t from, Arena& arena)
        : Unpickler(source.room().substr(from), arena) {
        source_ = &source;
        room_ = reinterpret_cast<const unsigned char*>(source.room().data());
        // The constructor called above marked the whole room as ready; this puts ready_ back to
        // what the source has loaded. The max keeps it from lying before p_ when the source hasn't
        // got as far as from, because need() takes the distance ready_ - p_ as unsigned.
        ready_ = room_ + std::max(source.ready(), from);
    }

    // The bytes read, up to and including STOP, once run() has returned.
    std::size_t consumed() const { return static_cast<std::size_t>(p_ - begin_); }

    // The result is the value on top of the stack at STOP.
    Value* run() {
        if (p_ == end_) {
            // 0 has no name in op_name, so the message doesn't blame an opcode.
            op_ = 0;
            fail("the data is empty, no pickle");
        }
        try {
            while (p_ < end_) {
                op_at_ = static_cast<std::size_t>(p_ - begin_);
                // p_ < end_ only says that the byte exists; with a source it may still have to be
                // brought in.
                need(1);
                op_ = *p_++;
                if (op_ == STOP) break;
                step();
            }
            if (op_ != STOP) {
                // The last opcode itself was complete, so its name is kept out of the message and
                // the offset is moved to the end of the data.
                op_ = 0;
                op_at_ = static_cast<std::size_t>(end_ - begin_);
                fail("the pickle data ends without STOP");
            }
            Value* root = pop();
            // The depth is measured on the finished value, since the opcodes build nested
            // containers without nesting themselves. op_ is still STOP, so a failure is reported
            // there.
            if (nesting_exceeds(*root, kMaxNesting))
                fail("the value nests containers deeper than " + std::to_string(kMaxNesting) + " levels");
            return root;
        } catch (const PickleError&) {
            // It already names its opcode and offset, and going through fail() again would put
            // them in twice.
            throw;
        } catch (const Error& e) {
            // Errors raised outside this class don't know the place in the pickle, so the current
            // opcode and its offset are added here.
            fail(e.what());
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        const char* name = op_name(op_);
        std::string where = name ? std::string(name) + " at byte " : std::string("at byte ");
        // No pickle fails on its first opcode: data that does was never one
        // (a text file, an archive), and whoever opened it should hear that
        // rather than only which opcode it was.
        std::string hint = op_at_ == 0 && p_ != end_ ? ", so the data is not a pickle" : "";
        throw PickleError(where + std::to_string(op_at_) + ": " + what + hint, op_at_);
    }

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    // Makes the next n bytes (n <= remaining()) hold data.
    void need(std::size_t n) {
        // With data given whole, ready_ equals end_ and this is never true for n <= remaining(),
        // so the null source_ is not touched.
        if (n > static_cast<std::size_t>(ready_ - p_)) bring(p_ + n);
    }

    // The source counts from the start of its room, not from begin_, hence the offset from room_.
    // The other pointers are not updated, so the room must stay where it is while bytes come in.
    void bring(const unsigned char* upto) {
        source_->bring(static_cast<std::size_t>(upto - room_));
        ready_ = room_ + source_->ready();
    }

    // Hands out the next n bytes and moves past them. n may be any 64-bit length from the pickle,
    // so it is compared with what is left before it is narrowed or added to p_.
    const unsigned char* take(std::uint64_t n) {
        if (n > remaining())
            fail("the data ends at byte " + std::to_string(end_ - begin_) + ", " +
                 std::to_string(n - remaining()) + " bytes short");
        need(static_cast<std::size_t>(n));
        const unsigned char* at = p_;
        p_ += n;
        return at;
    }

    std::string_view take_line() {
        const unsigned char* searched = p_;
        const void* nl = nullptr;
        // Searches only the loaded bytes and, without a line break there, asks for at least one
        // more. Each search goes on where the last one stopped, so a long line isn't gone over
        // again from its start.
        while (!(nl = std::memchr(searched, '\n', static_cast<std::size_t>(ready_ - searched)))) {
            if (ready_ == end_)
                fail("the data ends at byte " + std::to_string(end_ - begin_) + " before the end of the line");
            searched = ready_;
            bring(ready_ + 1);
        }
        auto* e = static_cast<const unsigned char*>(nl);
        std::string_view line(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(e - p_));
        p_ = e + 1;
        return line;
    }

    // Stack position of the last MARK. pop() and top() can't reach values below it until the MARK
    // is removed.
    std::size_t fence() const { return marks_.empty() ? 0 : marks_.back(); }

    [[noreturn]] void underflow() const {
        fail(marks_.empty() ? "the stack is empty" : "the stack is empty above the last MARK");
    }

    void push(Value* v) { stack_.push_back(v); }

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

    std::uint64_t text_index(std::string_view line) {
        std::string_view t = trim(line);
        std::uint64_t v = 0;
        // from_chars takes no minus sign for an unsigned type and reports overflow, so the line
        // must be one whole decimal number that fits in 64 bits.
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
            fail("'" + pickle_text::printable(line) + "' is no memo index");
        return v;
    }

    void memo_put(std::uint64_t idx, Value* v) {
        // Indices are dense in practice; a far one goes to a map so that
        // a huge index in the data never sizes an allocation. The table
        // grows with the entries really stored, not with its own size, or
        // a run of ever larger indices would double it per opcode.
        if (idx < memo_.size()) {
            // Storing again in a filled slot leaves the count alone, as MEMOIZE takes its next
            // index from it.
            if (!memo_[idx]) ++memo_count_;
            memo_[idx] = v;
            return;
        }
        // With nothing stored yet, index 1023 goes to the table and 1024 to the map; with 1000
        // entries stored the limit is 3024.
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

    Value* utf8_text(const unsigned char* p, std::size_t n) {
        std::string_view s(reinterpret_cast<const char*>(p), n);
        if (!pickle_text::valid_utf8(s)) fail("the text is not valid UTF-8");
        return arena_.str(s);
    }

    Value* bytes(const unsigned char* p, std::size_t n) {
        return arena_.bytes(std::string_view(reinterpret_cast<const char*>(p), n));
    }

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

    // Used by REDUCE and NEWOBJ. The other calling opcodes go to call_global themselves, as they
    // have keyword arguments or bare items instead of a tuple.
    Value* call(Value* callable, const Value& args, CallForm form) {
        if (args.kind != Kind::Tuple)
            fail(std::string("the arguments are a '") + kind_type_name(args.kind) + "' value, not a tuple");
        return pickle_names::call_global(*callable, args.seq->items, nullptr, form, arena_);
    }

    void step();

    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    // Bytes from ready_ on are still to be brought from source_, whose room
    // starts at room_; data given whole has them all.
    const unsigned char* ready_;
    ByteSource* source_ = nullptr;
    const unsigned char* room_ = nullptr;
    Arena& arena_;
    std::vector<Value*, BlockAllocator<Value*>> stack_;
    // The stack size at each open MARK. As the stack is never cut below the last one, the
    // positions never decrease from first to last.
    std::vector<std::size_t> marks_;
    std::vector<Value*, BlockAllocator<Value*>> memo_;
    std::unordered_map<std::uint64_t, Value*> far_memo_;
    // The index the next MEMOIZE uses, and the base of the limit up to which memo_ may grow.
    std::size_t memo_count_ = 0;
    std::size_t op_at_ = 0;
    std::uint8_t op_ = 0;
    int proto_ = 0;
    // Scratch space for opcodes that pass their items on as a vector; a member so that its memory
    // is reused from one opcode to the next.
    std::vector<Value*> items_;
};

// Carries out the opcode in op_, with p_ just past its byte. STOP never gets here, since run()
// leaves its loop on it.
void Unpickler::step() {
    switch (op_) {
    case MARK: marks_.push_back(stack_.size()); break;
    case POP:
        // With nothing above the last MARK, POP removes the MARK itself.
        if (stack_.size() > fence()) stack_.pop_back();
        else if (!marks_.empty()) marks_.pop_back();
        else underflow();
        break;
    case POP_MARK: stack_.resize(pop_mark()); break;
    case DUP: push(top()); break;

    case NONE: push(arena_.none()); break;
    case NEWTRUE: push(arena_.boolean(true)); break;
    case NEWFALSE: push(arena_.boolean(false)); break;
    case INT: {
        std::string_view line = take_line();
        if (line == "00") push(arena_.boolean(false));
        else if (line == "01") push(arena_.boolean(true));
        else push(text_int(line, false));
        break;
    }
    case LONG: push(text_int(take_line(), true)); break;
    case BININT:
        // Goes through int32_t to keep the sign: ff ff ff ff is -1, not 4294967295.
        push(arena_.integer(static_cast<std::int64_t>(static_cast<std::int32_t>(load_le(take(4), 4)))));
        break;
    case BININT1: push(arena_.integer(static_cast<std::int64_t>(*take(1)))); break;
    case BININT2: push(arena_.integer(static_cast<std::int64_t>(load_le(take(2), 2)))); break;
    case LONG1: {
        std::size_t n = *take(1);
        push(decode_long(take(n), n, arena_));
        break;
    }
    case LONG4: {
        auto n = static_cast<std::int32_t>(load_le(take(4), 4));
        // The length is a signed number in the format. It is refused before the casts below, which
        // would turn -1 into a huge unsigned count.
        if (n < 0) fail("negative byte count");
        push(decode_long(take(static_cast<std::uint64_t>(n)), static_cast<std::size_t>(n), arena_));
        break;
    }
    case FLOAT: push(text_float(take_line())); break;
    case BINFLOAT: {
        std::uint64_t bits = 0;
        const unsigned char* b = take(8);
        // BINFLOAT stores its eight bytes high byte first, unlike the integers here, so load_le
        // doesn't fit.
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
        double d;
        std::memcpy(&d, &bits, 8);
        push(arena_.floating(d));
        break;
    }

    case STRING: push(string_opcode(take_line())); break;
    case BINSTRING: {
        auto n = static_cast<std::int32_t>(load_le(take(4), 4));
        if (n < 0) fail("negative byte count");
        push(ascii_text(std::string_view(reinterpret_cast<const char*>(take(static_cast<std::uint64_t>(n))),
                                         static_cast<std::size_t>(n))));
        break;
    }
    case SHORT_BINSTRING: {
        std::size_t n = *take(1);
        push(ascii_text(std::string_view(reinterpret_cast<const char*>(take(n)), n)));
        break;
    }
    case UNICODE: push(arena_.str(pickle_text::decode_raw_unicode_escape(take_line()))); break;
    case SHORT_BINUNICODE: {
        std::size_t n = *take(1);
        push(utf8_text(take(n), n));
        break;
    }
    case BINUNICODE: {
        // Unsigned, unlike the length of BINSTRING, so there is no negative case to refuse; take()
        // catches a length that is too large.
        std::uint64_t n = load_le(take(4), 4);
        push(utf8_text(take(n), n));
        break;
    }
    case BINUNICODE8: {
        std::uint64_t n = load_le(take(8), 8);
        push(utf8_text(take(n), n));
        break;
    }
    case SHORT_BINBYTES: {
        std::size_t n = *take(1);
        push(bytes(take(n), n));
        break;
    }
    case BINBYTES: {
        std::uint64_t n = load_le(take(4), 4);
        push(bytes(take(n), n));
        break;
    }
    case BINBYTES8: {
        std::uint64_t n = load_le(take(8), 8);
        push(bytes(take(n), n));
        break;
    }

    case EMPTY_TUPLE: push(arena_.tuple()); break;
    case TUPLE1: {
        Value* a = pop();
        push(arena_.tuple({a}));
        break;
    }
    case TUPLE2: {
        // Operands come off in reverse: the last element of the tuple is on top.
        Value* b = pop();
        Value* a = pop();
        push(arena_.tuple({a, b}));
        break;
    }
    case TUPLE3: {
        Value* c = pop();
        Value* b = pop();
        Value* a = pop();
        push(arena_.tuple({a, b, c}));
        break;
    }
    case TUPLE: {
        std::size_t m = mark_items(items_);
        // The items were copied to items_, so the stack can be cut before the tuple is made.
        stack_.resize(m);
        push(arena_.tuple(items_));
        break;
    }
    case EMPTY_LIST: push(arena_.list()); break;
    case LIST: {
        std::size_t m = mark_items(items_);
        stack_.resize(m);
        push(arena_.list(items_));
        break;
    }
    case EMPTY_DICT: push(arena_.dict()); break;
    case DICT: {
        std::size_t m = pop_mark();
        // Must come before the loop, which reads stack_[i + 1] and would go past the top with a
        // key that has no value.
        if ((stack_.size() - m) % 2) fail("an odd number of items for a dict");
        Value* d = arena_.dict();
        d->dict->entries.reserve((stack_.size() - m) / 2);
        for (std::size_t i = m; i < stack_.size(); i += 2) dict_set(*d, stack_[i], stack_[i + 1]);
        stack_.resize(m);
        push(d);
        break;
    }
    case EMPTY_SET: push(arena_.set()); break;
    case FROZENSET: {
        std::size_t m = pop_mark();
        Value* s = arena_.frozenset();
        for (std::size_t i = m; i < stack_.size(); ++i) set_add(*s, stack_[i]);
        // Cut only after the loop, which reads the items where they lie on the stack.
        stack_.resize(m);
        push(s);
        break;
    }

    case APPEND: {
        Value* v = pop();
        // The list stays on the stack, so a run of APPENDs can go on filling it; a target of
        // another kind is left to pickle_names.
        Value* target = top();
        if (target->kind == Kind::List) target->seq->items.push_back(v);
        else pickle_names::append_items(*target, {v}, arena_);
        break;
    }
    case APPENDS: {
        std::size_t m = pop_mark();
        // The target lies just below the MARK that was removed and must be above the one before
        // it. With two marks both at 1, m and the fence are 1, so the value at 0 belongs outside
        // the inner group and is refused.
        if (m == 0 || m <= fence()) underflow();
        Value* target = stack_[m - 1];
        if (target->kind == Kind::List) {
            auto& items = target->seq->items;
            items.insert(items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
        } else {
            items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            pickle_names::append_items(*target, items_, arena_);
        }
        stack_.resize(m);
        break;
    }
    case SETITEM: {
        // The value was pushed after its key, so it comes off first; the container stays in place
        // below them.
        Value* v = pop();
        Value* k = pop();
        Value* target = top();
        if (target->kind == Kind::Dict) dict_set(*target, k, v);
        else pickle_names::set_items(*target, {k, v}, arena_);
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
            // With 1000 entries in a capacity of 1000, a batch of 1000 reserves 2000, the next one
            // needs 3000 and reserves 4000, and the one after fits without a copy.
            if (need > entries.capacity()) entries.reserve(std::max(need, 2 * entries.capacity()));
            for (std::size_t i = m; i < stack_.size(); i += 2) dict_set(*target, stack_[i], stack_[i + 1]);
        } else {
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
        // Only a set is filled here. Other targets get the items through add_items, which takes no
        // arena, unlike append_items and set_items.
        if (target->kind == Kind::Set) {
            for (std::size_t i = m; i < stack_.size(); ++i) set_add(*target, stack_[i]);
        } else {
            items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
            pickle_names::add_items(*target, items_);
        }
        stack_.resize(m);
        break;
    }

    case GET: push(memo_get(text_index(take_line()))); break;
    case BINGET: push(memo_get(*take(1))); break;
    case LONG_BINGET: push(memo_get(load_le(take(4), 4))); break;
    case PUT: {
        std::uint64_t idx = text_index(take_line());
        // top() leaves the value on the stack, so storing it in the memo doesn't use it up; this
        // holds for the other PUT forms too.
        memo_put(idx, top());
        break;
    }
    case BINPUT: {
        std::uint64_t idx = *take(1);
        memo_put(idx, top());
        break;
    }
    case LONG_BINPUT: {
        std::uint64_t idx = load_le(take(4), 4);
        memo_put(idx, top());
        break;
    }
    // The index is the number of entries stored so far: the first MEMOIZE gets 0, the next 1.
    case MEMOIZE: memo_put(memo_count_, top()); break;

    case GLOBAL: {
        std::string_view module = take_line();
        std::string_view name = take_line();
        push(global(module, name));
        break;
    }
    case STACK_GLOBAL: {
        // The name was pushed after the module. Both must be checked for their kind before str()
        // is used on them.
        Value* name = pop();
        Value* module = pop();
        if (name->kind != Kind::Str || module->kind != Kind::Str) fail("the module and name are not both str");
        push(global(module->str(), name->str()));
        break;
    }
    case REDUCE: {
        // The argument tuple lies above the callable.
        Value* args = pop();
        Value* callable = pop();
        push(call(callable, *args, CallForm::Call));
        break;
    }
    case NEWOBJ: {
        Value* args = pop();
        Value* cls = pop();
        push(call(cls, *args, CallForm::New));
        break;
    }
    case NEWOBJ_EX: {
        Value* kwargs = pop();
        Value* args = pop();
        Value* cls = pop();
        // call() takes no keyword arguments, so its tuple check is made here along with the one
        // for the dict.
        if (args->kind != Kind::Tuple || kwargs->kind != Kind::Dict) fail("the arguments are not a tuple and a dict");
        push(pickle_names::call_global(*cls, args->seq->items, kwargs, CallForm::New, arena_));
        break;
    }
    case INST: {
        std::string_view module = take_line();
        std::string_view name = take_line();
        Value* cls = global(module, name);
        // INST names its class in its own argument, so all items above the MARK are arguments.
        std::size_t m = mark_items(items_);
        stack_.resize(m);
        push(pickle_names::call_global(*cls, items_, nullptr, CallForm::Call, arena_));
        break;
    }
    case OBJ: {
        std::size_t m = mark_items(items_);
        if (items_.empty()) fail("there is no class after the MARK");
        Value* cls = items_.front();
        // The class came first after the MARK; with it gone, items_ holds just the arguments. The
        // check above ensures there is a first item.
        items_.erase(items_.begin());
        stack_.resize(m);
        push(pickle_names::call_global(*cls, items_, nullptr, CallForm::Call, arena_));
        break;
    }
    case BUILD: {
        Value* state = pop();
        // The object is changed in place and stays on the stack. Memo entries hold the same
        // pointer, so they see the new state as well.
        pickle_names::apply_build(*top(), state, arena_);
        break;
    }

    // These refused opcodes still take their operand first, so a missing one is reported as such.
    // fail() doesn't return, which is why the cases have no break.
    case PERSID: take_line(); fail("a persistent ID is not rebuilt");
    case BINPERSID: pop(); fail("a persistent ID is not rebuilt");
    case EXT1: fail("extension code " + std::to_string(load_le(take(1), 1)) + " is not rebuilt");
    case EXT2: fail("extension code " + std::to_string(load_le(take(2), 2)) + " is not rebuilt");
    case EXT4: fail("extension code " + std::to_string(load_le(take(4), 4)) + " is not rebuilt");

    case PROTO: {
        int v = *take(1);
        // Refusing the number here names the real cause, where reading on would stop later at an
        // opcode unknown to this reader.
        if (v > kHighestReadProtocol)
            fail("protocol " + std::to_string(v) + " is not supported (the highest read is " +
                 std::to_string(kHighestReadProtocol) + ")");
        proto_ = v;
        break;
    }
    case FRAME: {
        // Frames only batch the reads of a streaming reader; with the whole
        // pickle in memory it is enough that the frame is really there.
        std::uint64_t n = load_le(take(8), 8);
        if (n > remaining())
            fail("the frame of " + std::to_string(n) + " bytes runs past the end of the data at byte " +
                 std::to_string(end_ - begin_));
        // Nothing is skipped: p_ is at the frame's first opcode, and run() reads on from there.
        break;
    }
    default: {
        static const char* kHex = "0123456789abcdef";
        std::string hex = {'0', 'x', kHex[op_ >> 4], kHex[op_ & 15]};
        fail("unknown opcode " + hex);
    }
    }
}

}  // namespace

Value* read_pickle(std::string_view data, Arena& arena) {
    return Unpickler(data, arena).run();
}

// from and *end both count from the start of the source's room, so passing *end as the next from
// reads a pickle that follows directly. end may be null, and it isn't written when reading throws.
Value* read_pickle(ByteSource& source, std::size_t from, Arena& arena, std::size_t* end) {
    Unpickler reader(source, from, arena);
    Value* root = reader.run();
    if (end) *end = from + reader.consumed();
    return root;
}

// The values are made in the Document's own arena, so root must not be used after that arena is
// gone. Reading starts at byte 0 and ends at STOP, whatever follows it in the file.
Document read_pickle_file(const std::string& path) {
    FileBytes file(path);
    Document doc;
    doc.root = read_pickle(file, 0, *doc.arena);
    return doc;
}

}  // namespace lumeridge::core
