#include "core/pickle/literal_pack.h"

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/pickle_output.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;

// CPython batches APPENDS and SETITEMS by this many items, which keeps a
// reader's stack short.
constexpr std::size_t kBatch = 1000;

// Writes each part as it comes. Where a container turns out to be one only
// after its first items are on the stack (a tuple past three items, a dict
// or set whose first key was a tuple), those items are parked in the memo,
// popped, and fetched back above a MARK; the memo holds nothing else, so
// its first slots serve every time.
class PickleSink final : public LiteralSink {
public:
    explicit PickleSink(PickleOutput& out) : out_(out) {}

    void scalar(const Value& v) override {
        switch (v.kind) {
        case Kind::None: out_.op(NONE); return;
        case Kind::Bool: out_.op(v.b ? NEWTRUE : NEWFALSE); return;
        case Kind::Int:
            if (v.big) out_.big_integer(*v.bigint);
            else out_.integer(v.i);
            return;
        case Kind::Float: out_.floating(v.f); return;
        case Kind::Complex:
            out_.builtin("complex");
            out_.floating(v.c->real());
            out_.floating(v.c->imag());
            out_.ops(TUPLE2, REDUCE);
            return;
        case Kind::Str: out_.str(v.str()); return;
        case Kind::Bytes: out_.bytes(v.str()); return;
        case Kind::List: out_.op(EMPTY_LIST); return;
        case Kind::Tuple: out_.op(EMPTY_TUPLE); return;
        case Kind::Dict: out_.op(EMPTY_DICT); return;
        default: throw Error(std::string("cannot write a value of type '") + kind_type_name(v.kind) + "' as a pickle");
        }
    }

    void integer(std::int64_t i) override { out_.integer(i); }
    void floating(double d) override { out_.floating(d); }
    void text(bool bytes, std::string_view chars) override {
        if (bytes) out_.bytes(chars);
        else out_.str(chars);
    }

    void begin_list() override { out_.ops(EMPTY_LIST, MARK); }

    void begin_dict(bool first_given) override {
        if (first_given) park(1);
        out_.ops(EMPTY_DICT, MARK);
        if (first_given) fetch(1);
    }

    void begin_set(bool first_given) override {
        if (first_given) park(1);
        out_.builtin("set");
        out_.ops(EMPTY_LIST, MARK);
        if (first_given) fetch(1);
    }

    void tuple_grows() override {
        park(3);
        out_.op(MARK);
        fetch(3);
    }

    void more(Kind container, std::size_t count) override {
        if (container != Kind::Tuple && count % kBatch == 0) out_.ops(container == Kind::Dict ? SETITEMS : APPENDS, MARK);
        out_.flush();
    }

    void end_list() override {
        out_.op(APPENDS);
        out_.flush();
    }
    void end_dict() override {
        out_.op(SETITEMS);
        out_.flush();
    }
    void end_set() override {
        out_.room(3);
        out_.put(APPENDS);
        out_.put2(TUPLE1, REDUCE);
        out_.flush();
    }
    void end_tuple(std::size_t count, bool grown) override {
        static constexpr std::uint8_t kSmall[] = {EMPTY_TUPLE, TUPLE1, TUPLE2, TUPLE3};
        out_.op(grown ? static_cast<std::uint8_t>(TUPLE) : kSmall[count]);
        out_.flush();
    }

private:
    // The top n stack items into memo slots n-1 .. 0 (the top in 0), off the stack.
    void park(std::uint32_t n) {
        for (std::uint32_t k = 0; k < n; ++k) {
            out_.memo_put(k);
            out_.op(POP);
        }
    }
    // And back, in their order.
    void fetch(std::uint32_t n) {
        for (std::uint32_t k = n; k-- > 0;) out_.memo_get(k);
    }

    PickleOutput& out_;
};

void pack_into(std::string_view text, PickleOutput& out) {
    out.ops(PROTO, static_cast<std::uint8_t>(kWriteProtocol));
    PickleSink sink(out);
    parse_literal_into(text, sink);
    out.op(STOP);
    out.flush_all();
}

}  // namespace

std::string pack_literal(std::string_view text) {
    PickleOutput out;
    pack_into(text, out);
    return out.take();
}

void pack_literal(std::string_view text, std::ostream& out) {
    PickleOutput sink(&out);
    pack_into(text, sink);
}

}  // namespace lumeridge::core
