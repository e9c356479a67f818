#include "core/pickle/pickle_scan.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

#include "core/error.h"
#include "core/pickle/named_constructors.h"
#include "core/pickle/opcode_stream.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/reader.h"
#include "core/pickle/text_codecs.h"
#include "core/utf8.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;

// Names are kept whole up to this many bytes of module and of name; a
// longer one is cut and says how long it was, so that a pickle that names
// one huge text many ways can't make the report many times its size.
constexpr std::size_t kNameKept = 200;

std::string kept_part(std::string_view part) {
    if (part.size() <= kNameKept) return std::string(part);
    const std::size_t cut = code_point_start(part, kNameKept);
    return std::string(part.substr(0, cut)) + "... (" + std::to_string(part.size()) + " bytes)";
}

enum class TextForm : std::uint8_t {
    None,
    Bytes,        // the text as it is
    StringLine,   // STRING's quoted line, escapes and all
    UnicodeLine,  // UNICODE's raw-unicode-escape line
};

// What the scan knows of a stack entry: a name, a text (for STACK_GLOBAL),
// a tuple whose first element is a name (for copyreg's helpers), or
// anything else. A text is a view of the data, so that fetching it again
// from the memo copies nothing.
struct Token {
    int name = -1;
    int first_name = -1;
    TextForm form = TextForm::None;
    std::string_view text;  // in the data
};

// Where some bytes of the data are: texts fetched from the memo again are
// the same bytes, so that what is learnt of a text is learnt once.
struct Place {
    const char* data;
    std::size_t size;
    bool operator==(const Place&) const = default;
};

struct PlaceHash {
    std::size_t operator()(const Place& p) const {
        return std::hash<const void*>()(p.data) ^ (std::hash<std::size_t>()(p.size) << 1);
    }
};

// Names a scan has met. A text is known by where its bytes are, so that
// one fetched from the memo again and again is looked at once; texts of
// equal bytes then share an id, and a module and name pair is looked up
// by its two ids.
class NameTable {
public:
    int text_id(std::string_view text) {
        auto [at, added] = by_place_.try_emplace(Place{text.data(), text.size()}, 0);
        if (added) at->second = ids_.try_emplace(text, static_cast<int>(ids_.size())).first->second;
        return at->second;
    }

    // The index in scan.names of module.name, adding it when new.
    int add(int module_id, std::string_view module, int name_id, std::string_view name, int protocol,
            PickleScan& scan) {
        std::uint64_t key = (static_cast<std::uint64_t>(module_id) << 32) | static_cast<std::uint32_t>(name_id);
        auto [it, added] = pairs_.try_emplace(key, static_cast<int>(scan.names.size()));
        if (!added) return it->second;
        pickle_names::NameRole role = pickle_names::name_role(module, name, protocol);
        scan.names.push_back({kept_part(module) + "." + kept_part(name),
                              role == pickle_names::NameRole::Refused ? NameVerdict::Executes : NameVerdict::Reference});
        roles_.push_back(role);
        return it->second;
    }

    pickle_names::NameRole role(int name) const { return roles_[static_cast<std::size_t>(name)]; }

private:
    std::unordered_map<Place, int, PlaceHash> by_place_;
    std::unordered_map<std::string_view, int> ids_;
    std::unordered_map<std::uint64_t, int> pairs_;
    std::vector<pickle_names::NameRole> roles_;
};

class Scanner {
public:
    Scanner(OpcodeStream& in, bool keep_ops, const std::vector<RawSpan>* skip = nullptr,
            std::size_t last = static_cast<std::size_t>(-1))
        : in_(in), keep_ops_(keep_ops), skip_(skip), last_(last) {}

    PickleScan run() {
        try {
            while (true) {
                step_over_raw_span();
                const Opcode& op = in_.next();
                ++scan_.op_count;
                scan_.protocol = std::max(scan_.protocol, op.info->protocol);
                if (keep_ops_) scan_.ops.push_back({op.at, op.code, op.info->name, shown(op)});
                if (op.code == STOP) break;
                step(op);
                if (op.at >= last_) {
                    scan_.whole = false;
                    break;
                }
            }
            if (scan_.whole) pop();
        } catch (const PickleError&) {
            throw;
        } catch (const Error& e) {
            fail(e.what());
        }
        scan_.end = in_.consumed();
        return std::move(scan_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { in_.fail(what); }

    // How a listing shows the argument.
    static std::string shown(const Opcode& op) {
        switch (op.info->arg) {
        case Arg::None:
        case Arg::F8: return {};
        case Arg::Line: return pickle_text::printable(op.text);
        case Arg::TwoLines: return pickle_text::printable(op.text) + " " + pickle_text::printable(op.second_line);
        case Arg::U1:
        case Arg::U2:
        case Arg::U4:
        case Arg::U8: return std::to_string(op.number);
        case Arg::I4: return std::to_string(static_cast<std::int64_t>(op.number));
        case Arg::Len1:
        case Arg::SignedLen4:
        case Arg::Len4:
        case Arg::Len8: break;
        }
        constexpr std::size_t kShown = 60;
        std::string text = pickle_text::printable(op.text.substr(0, kShown));
        if (op.text.size() > kShown) text += "... (" + std::to_string(op.text.size()) + " bytes)";
        return "'" + text + "'";
    }

    // The lowest stack position the current opcode may take from. With the last MARK at 2 and two
    // entries on the stack, pop() fails, since both belong to what came before the MARK.
    std::size_t fence() const { return marks_.empty() ? 0 : marks_.back(); }

    [[noreturn]] void underflow() const {
        fail(marks_.empty() ? "the stack is empty" : "the stack is empty above the last MARK");
    }

    Token pop() {
        if (stack_.size() <= fence()) underflow();
        Token t = stack_.back();
        stack_.pop_back();
        return t;
    }

    const Token& top() const {
        if (stack_.size() <= fence()) underflow();
        return stack_.back();
    }

    void push(Token t = {}) { stack_.push_back(t); }

    std::size_t pop_mark() {
        if (marks_.empty()) fail("there is no MARK to take items from");
        std::size_t m = marks_.back();
        marks_.pop_back();
        return m;
    }

    // Drops the items since the last MARK and returns the first one, or
    // nothing when there were none.
    std::optional<Token> to_mark() {
        std::size_t m = pop_mark();
        std::optional<Token> first;
        if (m < stack_.size()) first = stack_[m];
        stack_.resize(m);
        return first;
    }

    // APPENDS, SETITEMS, ADDITEMS: the items go into the entry below the MARK.
    void into_target() {
        to_mark();
        if (stack_.size() <= fence()) underflow();
    }

    static Token tuple_of(const std::optional<Token>& first) {
        Token t;
        if (first) t.first_name = first->name;
        return t;
    }

    static Token text(TextForm form, std::string_view bytes) {
        Token t;
        t.form = form;
        t.text = bytes;
        return t;
    }

    // The text as the reader decodes it. A STRING's or UNICODE's line is
    // decoded when first named, once; the copy lives as long as the scan.
    std::string_view text_of(const Token& t) {
        if (t.form == TextForm::Bytes) return t.text;
        auto [at, added] = decoded_.try_emplace(Place{t.text.data(), t.text.size()});
        if (!added) return at->second;
        if (t.form == TextForm::UnicodeLine) {
            at->second = pickle_text::decode_raw_unicode_escape(t.text);
        } else {
            // The reader takes the quoted body's escapes; a line that isn't
            // quoted fails there, and is only a text here.
            std::string_view body = t.text;
            while (!body.empty() && (body.back() == '\r' || body.back() == ' ')) body.remove_suffix(1);
            if (body.size() >= 2 && body.front() == body.back() && (body.front() == '\'' || body.front() == '"'))
                body = body.substr(1, body.size() - 2);
            at->second = pickle_text::decode_string_escapes(body);
        }
        return at->second;
    }

    // An extension code as a name's text, kept as long as the scan.
    std::string_view extension_code(std::uint64_t number) {
        codes_.push_back(std::to_string(static_cast<std::int64_t>(number)));
        return codes_.back();
    }

    int add_name(std::string_view module, std::string_view name) {
        return names_.add(names_.text_id(module), module, names_.text_id(name), name, proto_, scan_);
    }

    // Relies on NameVerdict being declared worst last, so that max never lowers a verdict.
    void worsen(int name, NameVerdict v) {
        NameVerdict& have = scan_.names[static_cast<std::size_t>(name)].verdict;
        have = std::max(have, v);
    }

    // A call of the entry `callable`: REDUCE, INST and OBJ call it; NEWOBJ
    // and NEWOBJ_EX (new) only make an instance with __new__.
    void call(const Token& callable, bool as_new, const Token* args) {
        ScannedCall c{in_.op().at, in_.op().info->name, callable.name, NameVerdict::Executes};
        if (callable.name < 0) {
            scan_.calls.push_back(c);
            return;
        }
        switch (names_.role(callable.name)) {
        case pickle_names::NameRole::Refused: c.verdict = NameVerdict::Executes; break;
        case pickle_names::NameRole::Constructor: c.verdict = NameVerdict::Constructor; break;
        case pickle_names::NameRole::Other: c.verdict = as_new ? NameVerdict::Instance : NameVerdict::Executes; break;
        }
        worsen(callable.name, c.verdict);
        // copyreg's helpers make an instance of the class they are given.
        std::string_view n = scan_.callable(c);
        bool copyreg_new = n.ends_with(".__newobj__") || n.ends_with(".__newobj_ex__") || n.ends_with("._reconstructor");
        if (c.verdict == NameVerdict::Constructor && copyreg_new && args && args->first_name >= 0) {
            if (names_.role(args->first_name) == pickle_names::NameRole::Other)
                worsen(args->first_name, NameVerdict::Instance);
        }
        scan_.calls.push_back(c);
    }

    void memo_put(std::uint64_t idx) {
        const Token& t = top();
        auto [it, added] = memo_.try_emplace(idx, t);
        if (!added) it->second = t;
    }

    void memo_get(std::uint64_t idx) {
        auto it = memo_.find(idx);
        if (it == memo_.end()) fail("memo index " + std::to_string(idx) + " was never stored");
        push(it->second);
    }

    void step(const Opcode& op);

    void step_over_raw_span() {
        if (!skip_ || next_skip_ == skip_->size()) return;
        const RawSpan& span = (*skip_)[next_skip_];
        if (span.at != in_.consumed()) return;
        in_.raw(span.size);
        ++next_skip_;
    }

    OpcodeStream& in_;

    bool keep_ops_;
    const std::vector<RawSpan>* skip_ = nullptr;
    std::size_t last_;
    std::size_t next_skip_ = 0;
    int proto_ = 0;  // from PROTO: decides Python 2 names, as in the reader
    std::vector<Token> stack_;
    std::vector<std::size_t> marks_;
    std::unordered_map<std::uint64_t, Token> memo_;
    NameTable names_;
    std::unordered_map<Place, std::string, PlaceHash> decoded_;
    std::deque<std::string> codes_;
    PickleScan scan_;
};

void Scanner::step(const Opcode& op) {
    switch (op.code) {
    case MARK: marks_.push_back(stack_.size()); break;
    case POP:
        if (stack_.size() > fence()) stack_.pop_back();
        else if (!marks_.empty()) marks_.pop_back();
        else underflow();
        break;
    case POP_MARK: to_mark(); break;
    case DUP: push(top()); break;
    case STRING: push(text(TextForm::StringLine, op.text)); break;
    case UNICODE: push(text(TextForm::UnicodeLine, op.text)); break;
    case BINSTRING:
    case SHORT_BINSTRING:
    case BINUNICODE:
    case SHORT_BINUNICODE:
    case BINUNICODE8: push(text(TextForm::Bytes, op.text)); break;
    case PERSID:
        scan_.persistent_ids.push_back(op.at);
        push();
        break;
    case BINPERSID:
        pop();
        scan_.persistent_ids.push_back(op.at);
        push();
        break;
    case NEXT_BUFFER:
        scan_.out_of_band.push_back(op.at);
        push();
        break;
    case REDUCE: {
        Token args = pop();
        Token callable = pop();
        call(callable, false, &args);
        push();
        break;
    }
    case NEWOBJ: {
        Token args = pop();
        Token cls = pop();
        call(cls, true, &args);
        push();
        break;
    }
    case NEWOBJ_EX: {
        pop();
        Token args = pop();
        Token cls = pop();
        call(cls, true, &args);
        push();
        break;
    }
    case INST: {
        Token cls;
        cls.name = add_name(op.text, op.second_line);
        to_mark();
        call(cls, false, nullptr);
        push();
        break;
    }
    case OBJ: {
        std::optional<Token> cls = to_mark();
        if (!cls) fail("there is no class after the MARK");
        call(*cls, false, nullptr);
        push();
        break;
    }
    case GLOBAL: {
        Token t;
        t.name = add_name(op.text, op.second_line);
        push(t);
        break;
    }
    case STACK_GLOBAL: {
        Token name = pop();
        Token module = pop();
        if (name.form == TextForm::None || module.form == TextForm::None)
            fail("the module and name are not both str");
        Token t;
        t.name = add_name(text_of(module), text_of(name));
        push(t);
        break;
    }
    case EXT1:
    case EXT2:
    case EXT4: {
        // An extension code stands for a name registered in the loading
        // program; the reader refuses it.
        Token t;
        t.name = add_name("copyreg extension", extension_code(op.number));
        worsen(t.name, NameVerdict::Executes);
        push(t);
        break;
    }
    case TUPLE: push(tuple_of(to_mark())); break;
    case TUPLE1: push(tuple_of(pop())); break;
    case TUPLE2: {
        pop();
        push(tuple_of(pop()));
        break;
    }
    case TUPLE3: {
        pop();
        pop();
        push(tuple_of(pop()));
        break;
    }
    case LIST:
    case DICT:
    case FROZENSET:
        to_mark();
        push();
        break;
    case APPEND:
    case BUILD:
        pop();
        top();
        break;
    case SETITEM:
        pop();
        pop();
        top();
        break;
    case APPENDS:
    case SETITEMS:
    case ADDITEMS: into_target(); break;
    case GET: memo_get(in_.memo_index(op.text)); break;
    case BINGET:
    case LONG_BINGET: memo_get(op.number); break;
    case PUT: memo_put(in_.memo_index(op.text)); break;
    case BINPUT:
    case LONG_BINPUT: memo_put(op.number); break;
    case MEMOIZE: memo_put(memo_.size()); break;
    case PROTO:
        proto_ = static_cast<int>(op.number);
        scan_.protocol = std::max(scan_.protocol, proto_);
        break;
    case FRAME: break;
    case READONLY_BUFFER: top(); break;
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

std::string_view PickleScan::callable(const ScannedCall& call) const {
    if (call.name < 0) return "(a value the pickle made)";
    return names[static_cast<std::size_t>(call.name)].name;
}

PickleScan scan_pickle(std::string_view data, bool keep_ops) {
    OpcodeStream in(data, kHighestProtocol);
    return Scanner(in, keep_ops).run();
}

PickleScan scan_pickle(ByteSource& source, std::size_t from, bool keep_ops) {
    OpcodeStream in(source, from, kHighestProtocol);
    return Scanner(in, keep_ops).run();
}

PickleScan scan_pickle(std::string_view data, bool keep_ops, const std::vector<RawSpan>& skip) {
    OpcodeStream in(data, kHighestProtocol);
    return Scanner(in, keep_ops, &skip).run();
}

PickleScan scan_pickle(ByteSource& source, std::size_t from, bool keep_ops, const std::vector<RawSpan>& skip) {
    OpcodeStream in(source, from, kHighestProtocol);
    return Scanner(in, keep_ops, &skip).run();
}

PickleScan scan_pickle_prefix(ByteSource& source, std::size_t from, bool keep_ops, const std::vector<RawSpan>& skip,
                              std::size_t last) {
    OpcodeStream in(source, from, kHighestProtocol);
    return Scanner(in, keep_ops, &skip, last).run();
}

}  // namespace lumeridge::core
