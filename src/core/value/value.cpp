/*
 * Builds the values of one document inside an arena and hands them out as plain pointers that stay
 * good until the arena dies. Each factory takes a blank 16-byte value from a pool, sets its kind
 * and fills the payload union; payloads too wide for that union go to side pools and are pointed
 * at. Text bytes are packed into raw blocks that grow with the total stored, or stay in outside
 * memory whose owner the arena holds. Containers start as empty runs attached to a shared item
 * store.
 */
#include "core/value/value.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/value/memory_block.h"

namespace lumeridge::core {

const char* kind_type_name(Kind k) {
    switch (k) {
    case Kind::None: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::Complex: return "complex";
    case Kind::Str: return "str";
    case Kind::Bytes: return "bytes";
    case Kind::Tuple: return "tuple";
    case Kind::List: return "list";
    case Kind::Dict: return "dict";
    case Kind::Set: return "set";
    case Kind::FrozenSet: return "frozenset";
    case Kind::ByteArray: return "bytearray";
    case Kind::Global: return "type";
    case Kind::Object: return "object";
    }
    // Reached only when k holds a number that is none of the enumerators.
    return "object";
}

namespace {
// Text blocks grow with the text stored so far, from a few KiB to a few MiB.
constexpr std::size_t kFirstCharBlock = std::size_t{4} << 10;
constexpr std::size_t kLastCharBlock = std::size_t{4} << 20;
}  // namespace

Arena::Arena() {
    none_ = alloc(Kind::None);
    true_ = alloc(Kind::Bool);
    true_->b = true;
    false_ = alloc(Kind::Bool);
    false_->b = false;
}

// Text blocks are raw memory and need freeing by hand, each with the size it was allocated with;
// the other members release themselves.
Arena::~Arena() {
    for (const CharBlock& block : char_blocks_) free_block(block.data, block.size);
}

Value* Arena::alloc(Kind k) {
    Value* v = values_.make();
    v->kind = k;
    return v;
}

const char* Arena::store_chars(std::string_view text) {
    if (text.empty()) return "";
    char* p = reserve_chars(text.size());
    std::memcpy(p, text.data(), text.size());
    return p;
}

char* Arena::reserve_chars(std::size_t size) {
    static char none[1];
    if (size == 0) return none;
    // With 100 KiB stored so far a new block would be 100 KiB, and a text above 25 KiB would get
    // its own. The total is read before this text is added to it.
    const std::size_t block_size = std::clamp(chars_stored_, kFirstCharBlock, kLastCharBlock);
    chars_stored_ += size;
    if (size > block_size / 4) {
        // Large texts get a block of their own so small ones keep packing.
        char_blocks_.reserve(char_blocks_.size() + 1);
        // The vector's room is reserved first, so the push_back below can't throw and leak the
        // block just allocated.
        auto* block = static_cast<char*>(allocate_block(size));
        char_blocks_.push_back({block, size});
        return block;
    }
    // The tail of the old block is abandoned. A fresh block surely suffices, since size is at most
    // a quarter of it here.
    if (block_left_ < size) {
        char_blocks_.reserve(char_blocks_.size() + 1);
        block_pos_ = static_cast<char*>(allocate_block(block_size));
        char_blocks_.push_back({block_pos_, block_size});
        block_left_ = block_size;
    }
    char* p = block_pos_;
    block_pos_ += size;
    block_left_ -= size;
    return p;
}

void Arena::give_back_chars(char* room, std::size_t reserved, std::size_t used) {
    // Only the newest reservation in the current block can shrink; the
    // unused end of a block of its own is never touched, so it costs no page.
    if (room + reserved == block_pos_) {
        // Reserving 100 bytes and using 30 moves the position back by 70, so the next text starts
        // right after the used part.
        block_pos_ -= reserved - used;
        block_left_ += reserved - used;
    }
}

// Keeps the pointer without copying, so the bytes must already be in the arena or held by it. A
// size of 0xFFFFFFFF still fits the value's own size word; one byte more takes a TextSpan.
Value* Arena::text_value(Kind k, const char* data, std::size_t size) {
    Value* r = alloc(k);
    if (size <= Value::kShortTextMost) r->set_text(data, size);
    else r->set_text(long_texts_.make(TextSpan{data, size}));
    return r;
}

void Arena::hold(std::shared_ptr<const void> owner) {
    // Strings of one input come one after another: hold each owner once.
    if (held_.empty() || held_.back() != owner) held_.push_back(std::move(owner));
}

Value* Arena::new_integer(std::int64_t v) {
    Value* r = alloc(Kind::Int);
    r->i = v;
    return r;
}

void Arena::make_shared_ints() {
    // From -5 to 1023 makes 1029 values, with 0 at index 5. They lie outside values_, so
    // value_count() leaves them out.
    shared_ints_ = std::make_unique<Value[]>(kSharedIntLast - kSharedIntFirst + 1);
    for (std::int64_t k = kSharedIntFirst; k <= kSharedIntLast; ++k) {
        Value& v = shared_ints_[k - kSharedIntFirst];
        v.kind = Kind::Int;
        v.i = k;
    }
}

Value* Arena::integer(const mpz_class& v) {
    // get_si() returns a long, so the short form is used only where long has 64 bits. There 2^63 -
    // 1 is stored small and 2^63 becomes a bigint.
    if (mpz_fits_slong_p(v.get_mpz_t()) && sizeof(long) == sizeof(std::int64_t))
        return integer(static_cast<std::int64_t>(v.get_si()));
    Value* r = alloc(Kind::Int);
    r->big = true;
    r->bigint = bigints_.make(v);
    return r;
}

// v is moved from only on the bigint path.
Value* Arena::integer(mpz_class&& v) {
    if (mpz_fits_slong_p(v.get_mpz_t()) && sizeof(long) == sizeof(std::int64_t))
        return integer(static_cast<std::int64_t>(v.get_si()));
    Value* r = alloc(Kind::Int);
    r->big = true;
    r->bigint = bigints_.make(std::move(v));
    return r;
}

Value* Arena::floating(double v) {
    Value* r = alloc(Kind::Float);
    r->f = v;
    return r;
}

Value* Arena::complex(double re, double im) {
    Value* r = alloc(Kind::Complex);
    r->c = complexes_.make(re, im);
    return r;
}

Value* Arena::str(std::string_view utf8) { return text_value(Kind::Str, store_chars(utf8), utf8.size()); }

Value* Arena::bytes(std::string_view raw) { return text_value(Kind::Bytes, store_chars(raw), raw.size()); }

Value* Arena::bytearray(std::string_view raw) { return text_value(Kind::ByteArray, store_chars(raw), raw.size()); }

Value* Arena::str_in_place(std::string_view utf8, std::shared_ptr<const void> owner) {
    // Held before the value is made, so no value ever points into memory the arena doesn't keep.
    hold(std::move(owner));
    return text_value(Kind::Str, utf8.data(), utf8.size());
}

Value* Arena::bytes_in_place(std::string_view raw, std::shared_ptr<const void> owner) {
    hold(std::move(owner));
    return text_value(Kind::Bytes, raw.data(), raw.size());
}

Value* Arena::seq_value(Kind k, std::span<Value* const> items) {
    Value* r = alloc(k);
    // Value's constructor leaves i as the union's active member, so the sequence must be
    // constructed in place, then attached to the store before anything is reserved or appended.
    new (&r->seq) SeqData();
    r->seq.items.attach(items_);
    if (!items.empty()) {
        r->seq.items.reserve(items.size());
        r->seq.items.append(items.begin(), items.end());
    }
    return r;
}

Value* Arena::tuple(std::span<Value* const> items) { return seq_value(Kind::Tuple, items); }

Value* Arena::list(std::span<Value* const> items) { return seq_value(Kind::List, items); }

Value* Arena::dict() {
    Value* r = alloc(Kind::Dict);
    new (&r->dict) DictData();
    r->dict.entries.attach(items_);
    return r;
}

Value* Arena::set() {
    return seq_value(Kind::Set);
}

Value* Arena::frozenset() {
    return seq_value(Kind::FrozenSet);
}

Value* Arena::global(std::string module, std::string qualname) {
    Value* r = alloc(Kind::Global);
    r->obj = objects_.make();
    r->obj->module = std::move(module);
    r->obj->qualname = std::move(qualname);
    return r;
}

Value* Arena::object(Value* callable, ObjectForm form) {
    Value* r = alloc(Kind::Object);
    r->obj = objects_.make();
    r->obj->callable = callable;
    r->obj->form = form;
    // A null callable, or one that isn't a Global, leaves both names empty.
    if (callable && callable->kind == Kind::Global) {
        r->obj->module = callable->obj->module;
        r->obj->qualname = callable->obj->qualname;
    }
    return r;
}

const ExternalBytes* Arena::keep(std::shared_ptr<const ExternalBytes> bytes) {
    kept_.push_back(std::move(bytes));
    // The pointer survives growth of kept_, because moving a shared_ptr doesn't move what it
    // points to.
    return kept_.back().get();
}

}  // namespace lumeridge::core
