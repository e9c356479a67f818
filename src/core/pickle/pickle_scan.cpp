/*
 * Walks a pickle's opcodes once, without building its values, and reports which names it mentions
 * and what it does with them. kOps tells Scanner how an opcode's argument is stored, argument()
 * reads it, and step() applies the opcode to a stack of Tokens that hold only what is needed to
 * follow names. GLOBAL, INST, STACK_GLOBAL and the extension opcodes enter names in the result,
 * and call() judges a use by the role pickle_names gives the name. A name's verdict can only get
 * worse as the scan goes on. Malformed data ends the scan with a PickleError and no partial
 * report.
 */
#include "core/pickle/pickle_scan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/pickle/named_constructors.h"
#include "core/pickle/reader.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core {

namespace {

// How an opcode's argument is stored after it.
enum class Arg : std::uint8_t {
    None,
    Line,       // up to a line break
    TwoLines,   // GLOBAL, INST
    U1,
    U2,
    I4,
    U4,
    F8,
    Len1,       // a one-byte length, then that many bytes
    Len4,       // a four-byte length (signed for the old forms)
    Len8,
    U8,         // FRAME's length, no data of its own
};

// arg alone decides how many bytes are skipped after the code, so a wrong one would make the scan
// take argument bytes for opcodes from there on.
struct OpInfo {
    std::uint8_t code;
    const char* name;
    Arg arg;
    int protocol;  // the first protocol that has it
};

// The order of rows doesn't matter, as find_op compares the codes one by one, but a code must
// appear once only, because the first match wins.
constexpr OpInfo kOps[] = {
    {'(', "MARK", Arg::None, 0},          {'.', "STOP", Arg::None, 0},
    {'0', "POP", Arg::None, 0},           {'1', "POP_MARK", Arg::None, 1},
    {'2', "DUP", Arg::None, 0},           {'F', "FLOAT", Arg::Line, 0},
    {'I', "INT", Arg::Line, 0},           {'J', "BININT", Arg::I4, 1},
    {'K', "BININT1", Arg::U1, 1},         {'L', "LONG", Arg::Line, 0},
    {'M', "BININT2", Arg::U2, 1},         {'N', "NONE", Arg::None, 0},
    {'P', "PERSID", Arg::Line, 0},        {'Q', "BINPERSID", Arg::None, 1},
    {'R', "REDUCE", Arg::None, 0},        {'S', "STRING", Arg::Line, 0},
    {'T', "BINSTRING", Arg::Len4, 1},     {'U', "SHORT_BINSTRING", Arg::Len1, 1},
    {'V', "UNICODE", Arg::Line, 0},       {'X', "BINUNICODE", Arg::Len4, 1},
    {'a', "APPEND", Arg::None, 0},        {'b', "BUILD", Arg::None, 0},
    {'c', "GLOBAL", Arg::TwoLines, 0},    {'d', "DICT", Arg::None, 0},
    {'}', "EMPTY_DICT", Arg::None},    {'e', "APPENDS", Arg::None, 1},
    {'g', "GET", Arg::Line, 0},           {'h', "BINGET", Arg::U1, 1},
    {'i', "INST", Arg::TwoLines, 0},      {'j', "LONG_BINGET", Arg::U4, 1},
    {'l', "LIST", Arg::None, 0},          {']', "EMPTY_LIST", Arg::None, 1},
    {'o', "OBJ", Arg::None, 1},           {'p', "PUT", Arg::Line, 0},
    {'q', "BINPUT", Arg::U1, 1},          {'r', "LONG_BINPUT", Arg::U4, 1},
    {'s', "SETITEM", Arg::None, 0},       {'t', "TUPLE", Arg::None, 0},
    {')', "EMPTY_TUPLE", Arg::None, 1},   {'u', "SETITEMS", Arg::None, 1},
    {'G', "BINFLOAT", Arg::F8, 1},        {0x80, "PROTO", Arg::U1, 2},
    {0x81, "NEWOBJ", Arg::None, 2},       {0x82, "EXT1", Arg::U1, 2},
    {0x83, "EXT2", Arg::U2, 2},           {0x84, "EXT4", Arg::U4, 2},
    {0x85, "TUPLE1", Arg::None, 2},       {0x86, "TUPLE2", Arg::None, 2},
    {0x87, "TUPLE3", Arg::None, 2},       {0x88, "NEWTRUE", Arg::None, 2},
    {0x89, "NEWFALSE", Arg::None, 2},     {0x8a, "LONG1", Arg::Len1, 2},
    {0x8b, "LONG4", Arg::Len4, 2},        {'B', "BINBYTES", Arg::Len4, 3},
    {'C', "SHORT_BINBYTES", Arg::Len1, 3}, {0x8c, "SHORT_BINUNICODE", Arg::Len1, 4},
    {0x8d, "BINUNICODE8", Arg::Len8, 4},  {0x8e, "BINBYTES8", Arg::Len8, 4},
    {0x8f, "EMPTY_SET", Arg::None, 4},    {0x90, "ADDITEMS", Arg::None, 4},
    {0x91, "FROZENSET", Arg::None, 4},    {0x92, "NEWOBJ_EX", Arg::None, 4},
    {0x93, "STACK_GLOBAL", Arg::None, 4}, {0x94, "MEMOIZE", Arg::None, 4},
    {0x95, "FRAME", Arg::U8, 4},          {0x96, "BYTEARRAY8", Arg::Len8, 5},
    {0x97, "NEXT_BUFFER", Arg::None, 5},  {0x98, "READONLY_BUFFER", Arg::None, 5},
};

// One more than the reader's kHighestReadProtocol, so a protocol 5 pickle can be reported on
// although the reader refuses it.
constexpr int kHighestScannedProtocol = 5;

// Null means the byte is no opcode in the table, which run() turns into a failure.
const OpInfo* find_op(std::uint8_t code) {
    for (const OpInfo& op : kOps)
        if (op.code == code) return &op;
    return nullptr;
}

// What the scan knows of a stack entry: a name, a text (for STACK_GLOBAL),
// a tuple whose first element is a name (for copyreg's helpers), or
// anything else.
struct Token {
    // Index into both scan_.names and roles_, or -1 when the entry is not itself a name.
    int name = -1;
    // The same kind of index for a tuple's first element, or -1. copyreg's helpers get the class
    // as their first argument, and call() finds it here.
    int first_name = -1;
    bool is_text = false;
    // Filled together with is_text and read only by STACK_GLOBAL.
    std::string text;
};

// Good for one scan, since run() moves the result out at STOP. It keeps pointers into the data,
// which must outlive it; the returned PickleScan has its own strings, and its opcode names are
// literals from kOps.
class Scanner {
public:
    Scanner(std::string_view data, bool keep_ops)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), n_(data.size()), keep_ops_(keep_ops) {}

    // Each round reads the opcode byte, then its argument, records both and only then changes the
    // stack, so an opcode whose argument is cut off never reaches step().
    PickleScan run() {
        if (n_ == 0) fail(0, "the data is empty, no pickle");
        while (true) {
            if (at_ >= n_) fail(n_, "the pickle data ends without STOP");
            std::size_t op_at = at_;
            std::uint8_t code = p_[at_++];
            const OpInfo* op = find_op(code);
            if (!op) {
                static const char* kHex = "0123456789abcdef";
                fail(op_at, std::string("unknown opcode 0x") + kHex[code >> 4] + kHex[code & 15]);
            }
            // Set before argument() runs, because fail(), take() and call() get the opcode's name
            // and offset from these two members.
            op_ = op;
            op_at_ = op_at;
            std::string_view raw;
            std::string shown = argument(*op, raw);
            ++scan_.op_count;
            // The opcodes can raise the protocol above what PROTO declared: a pickle that says 2
            // but uses SHORT_BINUNICODE is reported as 4.
            scan_.protocol = std::max(scan_.protocol, op->protocol);
            if (keep_ops_) scan_.ops.push_back({op_at, code, op->name, std::move(shown)});
            if (code == '.') {
                // STOP needs a value above the last MARK as the pickle's result. at_ is already
                // past the STOP byte here, and bytes after it are not looked at.
                pop();
                scan_.end = at_;
                return std::move(scan_);
            }
            step(code, raw);
        }
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        throw PickleError(std::string(op_ ? op_->name : "") + (op_ ? " " : "") + "at byte " + std::to_string(at) +
                              ": " + what,
                          at);
    }

    // k can be any 64-bit length from the data, so it is compared with the bytes left instead of
    // being added to at_, where the sum could wrap. at_ never exceeds n_, so the subtraction
    // can't.
    const unsigned char* take(std::uint64_t k) {
        if (k > n_ - at_) fail(op_at_, "the data ends at byte " + std::to_string(n_) + " inside the opcode");
        const unsigned char* r = p_ + at_;
        at_ += k;
        return r;
    }

    // Goes from the last byte down to the first: 34 12 gives 0x12, then 0x1234. k is at most 8.
    std::uint64_t le(int k) {
        const unsigned char* b = take(static_cast<std::uint64_t>(k));
        std::uint64_t v = 0;
        for (int i = k - 1; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }

    // The view returned leaves out the line break, while at_ moves past it.
    std::string_view line() {
        const void* nl = std::memchr(p_ + at_, '\n', n_ - at_);
        if (!nl) fail(op_at_, "the data ends before the end of the line");
        auto* e = static_cast<const unsigned char*>(nl);
        std::string_view s(reinterpret_cast<const char*>(p_ + at_), static_cast<std::size_t>(e - (p_ + at_)));
        at_ = static_cast<std::size_t>(e - p_) + 1;
        return s;
    }

    std::string_view bytes(std::uint64_t k) { return {reinterpret_cast<const char*>(take(k)), static_cast<std::size_t>(k)}; }

    // Reads the argument; raw is its payload (a line, the data of a length
    // form); the result is how a listing shows it.
    std::string argument(const OpInfo& op, std::string_view& raw) {
        switch (op.arg) {
        case Arg::None: return {};
        case Arg::Line: raw = line(); return pickle_text::printable(raw);
        case Arg::TwoLines: {
            std::string_view module = line();
            std::string_view name = line();
            // raw can hold only one of the two lines, so the module reaches step() through this
            // member.
            global_module_ = module;
            raw = name;
            return pickle_text::printable(module) + " " + pickle_text::printable(name);
        }
        // number_ carries the argument to step(), for PROTO, memo indices and extension codes; the
        // decimal text is only for the listing.
        case Arg::U1: number_ = le(1); return std::to_string(number_);
        case Arg::U2: number_ = le(2); return std::to_string(number_);
        case Arg::U4: number_ = le(4); return std::to_string(number_);
        case Arg::I4: return std::to_string(static_cast<std::int32_t>(le(4)));
        case Arg::U8: {
            std::uint64_t k = le(8);
            // Only checks that the frame fits. Its contents are ordinary opcodes, which the main
            // loop goes on to read.
            if (k > n_ - at_) fail(op_at_, "the frame runs past the end of the data");
            return std::to_string(k);
        }
        case Arg::F8: take(8); return {};
        case Arg::Len1: raw = bytes(le(1)); break;
        case Arg::Len4: {
            auto k = static_cast<std::int32_t>(le(4));
            // BINUNICODE and BINBYTES have an unsigned length, BINSTRING and LONG4 a signed one.
            // The bytes ff ff ff ff mean 4294967295 for the first two, which the cast below
            // restores, and -1 for the others, which is refused.
            if (k < 0 && op.code != 'X' && op.code != 'B') fail(op_at_, "negative byte count");
            raw = bytes(static_cast<std::uint32_t>(k));
            break;
        }
        case Arg::Len8: raw = bytes(le(8)); break;
        }
        constexpr std::size_t kShown = 60;
        // Cut to 60 bytes before it is made printable, so a huge payload costs little here; raw
        // still holds all of it for step().
        std::string shown = pickle_text::printable(raw.substr(0, kShown));
        if (raw.size() > kShown) shown += "... (" + std::to_string(raw.size()) + " bytes)";
        return "'" + shown + "'";
    }

    // The lowest stack position the current opcode may take from. With the last MARK at 2 and two
    // entries on the stack, pop() fails, since both belong to what came before the MARK.
    std::size_t fence() const { return marks_.empty() ? 0 : marks_.back(); }

    Token pop() {
        if (stack_.size() <= fence()) fail(op_at_, "the stack is empty");
        Token t = std::move(stack_.back());
        stack_.pop_back();
        return t;
    }

    void push(Token t = {}) { stack_.push_back(std::move(t)); }

    // Items since the last MARK; the first is kept as the result's first name.
    std::vector<Token> to_mark() {
        if (marks_.empty()) fail(op_at_, "there is no MARK to take items from");
        std::size_t m = marks_.back();
        marks_.pop_back();
        // Moved, not copied, as the slots left behind are dropped by the resize that follows.
        std::vector<Token> items(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(m)),
                                 std::make_move_iterator(stack_.end()));
        stack_.resize(m);
        return items;
    }

    // An empty tuple, or one whose first element has no name, leaves first_name at -1.
    Token tuple_of(const std::vector<Token>& items) {
        Token t;
        if (!items.empty()) t.first_name = items.front().name;
        return t;
    }

    // Returns the index of module.name and enters it on first sight. scan_.names and roles_ grow
    // together, so that one index serves both. A refused name starts as Executes even if nothing
    // calls it; others start as Reference until worsen() raises them.
    int add_name(std::string_view module, std::string_view name) {
        std::string full = std::string(module) + "." + std::string(name);
        auto it = name_index_.find(full);
        if (it != name_index_.end()) return it->second;
        int k = static_cast<int>(scan_.names.size());
        NameVerdict v = pickle_names::name_role(module, name, proto_) == pickle_names::NameRole::Refused
                            ? NameVerdict::Executes
                            : NameVerdict::Reference;
        scan_.names.push_back({full, v});
        roles_.push_back(pickle_names::name_role(module, name, proto_));
        name_index_.emplace(std::move(full), k);
        return k;
    }

    // Relies on NameVerdict being declared worst last, so that max never lowers a verdict.
    void worsen(int name, NameVerdict v) {
        NameVerdict& have = scan_.names[static_cast<std::size_t>(name)].verdict;
        have = std::max(have, v);
    }

    // A call of the entry `callable`: REDUCE, INST and OBJ call it; NEWOBJ
    // and NEWOBJ_EX (new) only make an instance with __new__.
    void call(const Token& callable, bool as_new, const Token* args) {
        ScannedCall c{op_at_, op_->name, {}, NameVerdict::Executes};
        // A callable without a name, such as the result of an earlier call, has no role to look
        // up. It gets the worst verdict, recorded in calls alone, as there is no name to worsen.
        if (callable.name < 0) {
            c.callable = "(a value the pickle made)";
            scan_.calls.push_back(std::move(c));
            return;
        }
        auto k = static_cast<std::size_t>(callable.name);
        c.callable = scan_.names[k].name;
        // Only the role Other depends on the opcode: NEWOBJ on such a class gives Instance, REDUCE
        // on it gives Executes.
        switch (roles_[k]) {
        case pickle_names::NameRole::Refused: c.verdict = NameVerdict::Executes; break;
        case pickle_names::NameRole::Constructor: c.verdict = NameVerdict::Constructor; break;
        case pickle_names::NameRole::Other: c.verdict = as_new ? NameVerdict::Instance : NameVerdict::Executes; break;
        }
        worsen(callable.name, c.verdict);
        // copyreg's helpers make an instance of the class they are given.
        std::string_view n = c.callable;
        bool copyreg_new = n.ends_with(".__newobj__") || n.ends_with(".__newobj_ex__") || n.ends_with("._reconstructor");
        // With REDUCE on a copyreg helper and the arguments (cls, ...), the call itself counts as
        // Constructor while cls goes from Reference to Instance. INST and OBJ pass null args and
        // skip this.
        if (c.verdict == NameVerdict::Constructor && copyreg_new && args && args->first_name >= 0) {
            auto cls = static_cast<std::size_t>(args->first_name);
            if (roles_[cls] == pickle_names::NameRole::Other) worsen(args->first_name, NameVerdict::Instance);
        }
        scan_.calls.push_back(std::move(c));
    }

    // Stores a copy of the top entry and leaves it on the stack. The copy keeps its name index, so
    // a callable fetched back from the memo is still judged by its name.
    void memo_put(std::uint64_t idx) {
        if (stack_.size() <= fence()) fail(op_at_, "the stack is empty");
        memo_[idx] = stack_.back();
    }

    void memo_get(std::uint64_t idx) {
        auto it = memo_.find(idx);
        if (it == memo_.end()) fail(op_at_, "memo index " + std::to_string(idx) + " was never stored");
        push(it->second);
    }

    std::uint64_t line_index(std::string_view raw) {
        std::uint64_t v = 0;
        bool ok = !raw.empty();
        for (char c : raw) {
            // The bound leaves room for one more digit: the largest v let through is
            // 1844674407370955160, and ten times that plus 9 still fits in 64 bits. Once ok is
            // false it stays false.
            if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) ok = false;
            if (ok) v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!ok) fail(op_at_, "'" + pickle_text::printable(raw) + "' is no memo index");
        return v;
    }

    void step(std::uint8_t code, std::string_view raw);

    const unsigned char* p_;
    std::size_t n_;
    bool keep_ops_;
    std::size_t at_ = 0;
    std::size_t op_at_ = 0;
    const OpInfo* op_ = nullptr;
    std::uint64_t number_ = 0;
    int proto_ = 0;  // from PROTO: decides Python 2 names, as in the reader
    // A view into the scanned data, set by GLOBAL and INST just before step() uses it.
    std::string_view global_module_;
    std::vector<Token> stack_;
    std::vector<std::size_t> marks_;
    std::unordered_map<std::uint64_t, Token> memo_;
    std::unordered_map<std::string, int> name_index_;
    std::vector<pickle_names::NameRole> roles_;
    PickleScan scan_;
};

// Applies the opcode's net effect on the stack; its argument was left in raw, number_ or
// global_module_ by argument().
void Scanner::step(std::uint8_t code, std::string_view raw) {
    switch (code) {
    case '(': marks_.push_back(stack_.size()); break;
    // With nothing above the last MARK, POP takes off the MARK itself, as in the reader.
    case '0':
        if (stack_.size() > fence()) stack_.pop_back();
        else if (!marks_.empty()) marks_.pop_back();
        else fail(op_at_, "the stack is empty");
        break;
    case '1': to_mark(); break;
    case '2': {
        Token t = pop();
        push(t);
        push(std::move(t));
        break;
    }
    // These texts may turn out to be the module or name of a later STACK_GLOBAL, so their payload
    // is kept.
    case 'S': case 'T': case 'U': case 'V': case 'X': case 0x8c: case 0x8d: {
        Token t;
        t.is_text = true;
        t.text = std::string(raw);
        push(std::move(t));
        break;
    }
    case 'Q': pop(); push(); break;
    // The arguments lie above the callable and come off first. The result is pushed without a
    // name, so calling it in turn counts as Executes.
    case 'R': {
        Token args = pop();
        Token callable = pop();
        call(callable, false, &args);
        push();
        break;
    }
    case 0x81: {
        Token args = pop();
        Token cls = pop();
        call(cls, true, &args);
        push();
        break;
    }
    case 0x92: {
        // The keyword arguments are on top; they play no part in the verdict.
        pop();
        Token args = pop();
        Token cls = pop();
        call(cls, true, &args);
        push();
        break;
    }
    case 'i': {
        Token cls;
        cls.name = add_name(global_module_, raw);
        // INST carries its class in its own argument, so what lies above the MARK is only
        // arguments.
        to_mark();
        call(cls, false, nullptr);
        push();
        break;
    }
    case 'o': {
        auto items = to_mark();
        if (items.empty()) fail(op_at_, "there is no class after the MARK");
        // For OBJ the class is the first item after the MARK, with the arguments behind it.
        call(items.front(), false, nullptr);
        push();
        break;
    }
    case 'c': {
        Token t;
        t.name = add_name(global_module_, raw);
        push(std::move(t));
        break;
    }
    case 0x93: {
        // The name was pushed after the module, so it comes off first.
        Token name = pop();
        Token module = pop();
        if (!name.is_text || !module.is_text) fail(op_at_, "the module and name are not both str");
        Token t;
        t.name = add_name(module.text, name.text);
        push(std::move(t));
        break;
    }
    case 0x82: case 0x83: case 0x84: {
        // An extension code stands for a name registered in the loading
        // program; the reader refuses it.
        Token t;
        // The code becomes part of the name: EXT1 with 5 is entered as "copyreg extension.5".
        // worsen() then sets Executes, whatever role the lookup gave.
        t.name = add_name("copyreg extension", std::to_string(number_));
        worsen(t.name, NameVerdict::Executes);
        push(std::move(t));
        break;
    }
    case 't': push(tuple_of(to_mark())); break;
    case 0x85: {
        Token a = pop();
        push(tuple_of({a}));
        break;
    }
    case 0x86: {
        Token b = pop();
        Token a = pop();
        push(tuple_of({a, b}));
        break;
    }
    case 0x87: {
        Token c = pop();
        Token b = pop();
        Token a = pop();
        push(tuple_of({a, b, c}));
        break;
    }
    case 'l': case 'd': case 0x91: to_mark(); push(); break;
    // APPEND and BUILD take off one value and leave their target in place, so something must
    // remain above the last MARK. SETITEM below does the same with a key and a value.
    case 'a': case 'b': pop(); if (stack_.size() <= fence()) fail(op_at_, "the stack is empty"); break;
    case 's': pop(); pop(); if (stack_.size() <= fence()) fail(op_at_, "the stack is empty"); break;
    case 'e': case 'u': case 0x90:
        to_mark();
        if (stack_.empty()) fail(op_at_, "the stack is empty");
        break;
    case 'g': memo_get(line_index(raw)); break;
    case 'h': case 'j': memo_get(number_); break;
    case 'p': memo_put(line_index(raw)); break;
    case 'q': case 'r': memo_put(number_); break;
    // MEMOIZE has no argument: its index is the number of entries stored so far, so the first one
    // gets 0.
    case 0x94: memo_put(memo_.size()); break;
    case 0x80:
        if (number_ > kHighestScannedProtocol) fail(op_at_, "protocol " + std::to_string(number_) + " is unknown");
        proto_ = static_cast<int>(number_);
        // The PROTO opcode already counted as protocol 2 through kOps, so only a higher number
        // changes anything here.
        scan_.protocol = std::max(scan_.protocol, proto_);
        break;
    case 0x95: break;
    // READONLY_BUFFER works on the top entry in place, so the depth stays the same.
    case 0x98:
        if (stack_.size() <= fence()) fail(op_at_, "the stack is empty");
        break;
    default: push(); break;  // every other opcode pushes one value
    }
}

}  // namespace

const char* verdict_text(NameVerdict v) {
    switch (v) {
    case NameVerdict::Reference: return "named only";
    case NameVerdict::Constructor: return "standard value constructor";
    case NameVerdict::Instance: return "class instance";
    case NameVerdict::Executes: return "executes code";
    }
    // Reached only by a value outside the enum.
    return "";
}

// Both lists are needed: a refused name is in names even if nothing calls it, and a call of a
// value without a name is in calls only.
bool PickleScan::executes() const {
    for (const NameUse& n : names)
        if (n.verdict == NameVerdict::Executes) return true;
    for (const ScannedCall& c : calls)
        if (c.verdict == NameVerdict::Executes) return true;
    return false;
}

PickleScan scan_pickle(std::string_view data, bool keep_ops) { return Scanner(data, keep_ops).run(); }

}  // namespace lumeridge::core
