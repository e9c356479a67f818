#pragma once
// The document value: Python's literal kinds plus the few kinds a pickle can
// hold that have no literal form. Values live in an Arena that owns them all;
// inside it they refer to each other through plain pointers, so one object can
// stand in several places and a container can contain itself.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <initializer_list>
#include <span>

#include <gmpxx.h>

#include "core/value/arena_array.h"
#include "core/value/item_store.h"
#include "core/value/pool.h"

namespace lumeridge::core {

// The deepest nesting any part of the core follows: reading, rendering,
// parsing, hashing and comparing all fail cleanly past it instead of
// exhausting the stack (worker threads have smaller stacks than main).
inline constexpr int kMaxNesting = 1000;

enum class Kind : std::uint8_t {
    None,
    Bool,
    Int,
    Float,
    Complex,
    Str,        // UTF-8; lone surrogates kept as their 3-byte encoding, as pickle's surrogatepass does
    Bytes,
    Tuple,
    List,
    Dict,
    Set,
    // Kinds without a literal form: shown, never parsed back.
    FrozenSet,
    ByteArray,
    Global,     // a class or function named by a pickle, never imported
    Object,     // an instance rebuilt symbolically from a named constructor
};

const char* kind_type_name(Kind k);  // Python's type name: "NoneType", "int", "str", ...

struct Value;

// A container's items, kept inside its Value; the items themselves are a
// run in the arena's blocks (see item_store.h). Code reads them through an
// arrow, `v.seq->items`, as it would through a pointer to a record of their
// own, and a container costs no record beside its value.
struct SeqData {
    ArenaArray<Value*> items;  // Tuple, List; Set/FrozenSet in insertion order

    SeqData* operator->() noexcept { return this; }
    const SeqData* operator->() const noexcept { return this; }
    SeqData& operator*() noexcept { return *this; }
    const SeqData& operator*() const noexcept { return *this; }
};

struct DictEntry {
    Value* key;
    Value* value;
};

struct DictData {
    ArenaArray<DictEntry> entries;  // insertion order

    DictData* operator->() noexcept { return this; }
    const DictData* operator->() const noexcept { return this; }
    DictData& operator*() noexcept { return *this; }
    const DictData& operator*() const noexcept { return *this; }
};

// What an Object stands for: an instance of a class, or a value of a library
// type that is shown as Python shows the real value. For a library value the
// reader has already checked the pickle's arguments and put them in the form
// that type's repr shows (a date's year, month and day; a Decimal's text).
enum class ObjectForm : std::uint8_t {
    Instance,
    OrderedDict,
    DefaultDict,  // args: (factory,)
    Counter,
    Deque,        // kwargs: {'maxlen': n} or null
    Date,
    Time,
    DateTime,
    TimeDelta,
    TimeZone,
    ZoneInfo,     // kwargs: {'key': name}; see core/pickle/zone_info.h
    Decimal,
    Uuid,
    Range,
    Slice,
    Fraction,     // args: (numerator, denominator), normalised
    Path,         // a pathlib class; args: (the path's text,)
    Pattern,      // re._compile; args: (pattern, flags); see core/pickle/pattern_value.h
    Partial,      // functools.partial; args: (func, *args), kwargs: its keywords
    NumpyDtype,   // args: (descr,); see core/pickle/numpy_model.h
    NumpyArray,   // args: (descr, shape, data, fortran)
    NumpyScalar,  // args: (descr, data)
    PandasFrame,  // see core/pickle/pandas_model.h
    PandasSeries,
    PandasIndex,
    PandasArray,
    PandasScalar,
    PandasPart,
    TorchStorage,    // args: (dtype, numel, key, location); external: its bytes while read
    TorchTensor,     // args: (dtype, shape, shown, requires_grad, device); see core/pickle/torch_values.h
    TorchParameter,  // args: (tensor,)
};

// Bytes that live outside the arena (an archive entry, a stretch of a file)
// and are read a piece at a time, so that a large one is never held whole.
class ExternalBytes {
public:
    virtual ~ExternalBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Copies n bytes from byte `at` (at + n <= size()) into out. Throws
    // Error when they can't be had.
    virtual void read(std::uint64_t at, std::size_t n, char* out) const = 0;
};

// A Global is module + qualname. An Object records how the pickle built it:
// the callable (a Global), its positional arguments, keyword arguments (a Dict
// or null), the state BUILD gave it (or null) and items that APPENDS/SETITEMS
// added to it (a List and a Dict, made on first use).
struct ObjectData {
    std::string module;
    std::string qualname;
    Value* callable = nullptr;
    Value* args = nullptr;       // Tuple or null
    Value* kwargs = nullptr;     // Dict or null
    Value* state = nullptr;
    Value* list_items = nullptr;  // List or null
    Value* dict_items = nullptr;  // Dict or null
    const ExternalBytes* external = nullptr;  // owned by the arena (Arena::keep)
    ObjectForm form = ObjectForm::Instance;
};

// Where a text of 4 GiB or more keeps its size, which the size word of its
// value can't hold.
struct TextSpan {
    const char* data;
    std::size_t size;
};

struct Value {
    // The most bytes a text keeps in its value's own size word.
    static constexpr std::size_t kShortTextMost = 0xFFFFFFFFu;

    Kind kind = Kind::None;
    // Int: the payload is `bigint`, not `i`. Str, Bytes, ByteArray: the
    // payload is `long_text`, not `text` and `text_size`.
    bool big = false;
    // A container's height (1 + its children's greatest) as the pickle
    // reader built it, when the reader can know it; 0 otherwise. Only the
    // reader reads it. It fills room the alignment of the payload leaves.
    std::uint16_t read_height = 0;
    union {
        // A tuple's or frozenset's hash once computed (odd; 0: not yet), so
        // that a value holding one object in many places hashes it once.
        // Workers that render one document may race to store the same
        // number, so it is only touched through std::atomic_ref.
        mutable std::uint32_t hash_memo = 0;
        std::uint32_t text_size;  // Str, Bytes, ByteArray unless big
    };
    union {
        bool b;
        std::int64_t i;
        double f;
        const mpz_class* bigint;
        const std::complex<double>* c;
        const char* text;           // Str, Bytes, ByteArray: see str()
        const TextSpan* long_text;
        SeqData seq;          // Tuple, List, Set, FrozenSet
        DictData dict;        // Dict
        ObjectData* obj;      // Global, Object
    };

    Value() : i(0) {}

    // The bytes of a Str, Bytes or ByteArray.
    std::string_view str() const {
        return big ? std::string_view{long_text->data, long_text->size} : std::string_view{text, text_size};
    }
    // Makes this a text of at most kShortTextMost bytes, or one whose size
    // `span` keeps (which must outlive it).
    void set_text(const char* data, std::size_t size) {
        big = false;
        text = data;
        text_size = static_cast<std::uint32_t>(size);
    }
    void set_text(const TextSpan* span) {
        big = true;
        long_text = span;
    }
    // Makes this the text `chars`, keeping its size in `spare` when it is
    // 4 GiB or more (then `spare` must outlive it).
    void set_text(std::string_view chars, TextSpan& spare) {
        if (chars.size() <= kShortTextMost) {
            set_text(chars.data(), chars.size());
        } else {
            spare = {chars.data(), chars.size()};
            set_text(&spare);
        }
    }
    bool is_container() const {
        return kind == Kind::Tuple || kind == Kind::List || kind == Kind::Dict ||
               kind == Kind::Set || kind == Kind::FrozenSet;
    }
};

static_assert(sizeof(Value) == 16);

// Owns every value of one document and frees them all at once.
class Arena {
public:
    Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    Value* none() { return none_; }
    Value* boolean(bool v) { return v ? true_ : false_; }
    // Small ints, as in CPython, are one shared value each: nothing holds
    // an int by its identity (the writer's memo never takes one), and a
    // file of records mostly holds small counts and flags.
    static constexpr std::int64_t kSharedIntFirst = -5;
    static constexpr std::int64_t kSharedIntLast = 1023;
    Value* integer(std::int64_t v) {
        if (v >= kSharedIntFirst && v <= kSharedIntLast) return shared_int(v);
        return new_integer(v);
    }
    Value* integer(const mpz_class& v);  // stored small when it fits in int64
    Value* integer(mpz_class&& v);
    Value* floating(double v);
    Value* complex(double re, double im);
    Value* str(std::string_view utf8);  // the caller guarantees valid (surrogate-tolerant) UTF-8
    Value* bytes(std::string_view raw);
    Value* bytearray(std::string_view raw);
    // A text or byte string left where it is, in memory that `owner` keeps
    // alive (the arena holds on to it): a large string read from a file
    // costs no copy and no fresh pages. The caller guarantees valid UTF-8
    // for str_in_place.
    Value* str_in_place(std::string_view utf8, std::shared_ptr<const void> owner);
    Value* bytes_in_place(std::string_view raw, std::shared_ptr<const void> owner);
    // A byte string that `fill` writes once, straight into the arena's
    // memory: given room for `most` bytes, it returns how many it wrote.
    template <typename Fill>
    Value* bytes_made(std::size_t most, Fill&& fill) {
        char* room = reserve_chars(most);
        const std::size_t used = fill(room);
        give_back_chars(room, most, used);
        return text_value(Kind::Bytes, room, used);
    }
    Value* tuple() { return tuple(std::span<Value* const>{}); }
    Value* tuple(std::span<Value* const> items);
    Value* tuple(std::initializer_list<Value*> items) { return tuple(std::span<Value* const>(items.begin(), items.size())); }
    Value* list() { return list(std::span<Value* const>{}); }
    Value* list(std::span<Value* const> items);
    Value* list(std::initializer_list<Value*> items) { return list(std::span<Value* const>(items.begin(), items.size())); }
    Value* dict();
    Value* set();
    Value* frozenset();
    Value* global(std::string module, std::string qualname);
    // An Object of a class the pickle names, or (with a form) one the core
    // rebuilds itself, whose form says how it is shown and which fields it holds.
    Value* object(Value* callable, ObjectForm form = ObjectForm::Instance);
    // Keeps bytes an object refers to alive as long as the arena.
    const ExternalBytes* keep(std::shared_ptr<const ExternalBytes> bytes);

    std::size_t value_count() const { return values_.size(); }

private:
    Value* alloc(Kind k);
    Value* new_integer(std::int64_t v);
    Value* shared_int(std::int64_t v) {
        if (!shared_ints_) make_shared_ints();
        return &shared_ints_[v - kSharedIntFirst];
    }
    void make_shared_ints();
    Value* seq_value(Kind k, std::span<Value* const> items = {});
    const char* store_chars(std::string_view text);
    char* reserve_chars(std::size_t size);
    void give_back_chars(char* room, std::size_t reserved, std::size_t used);
    Value* text_value(Kind k, const char* data, std::size_t size);
    void hold(std::shared_ptr<const void> owner);

    struct CharBlock {
        char* data;
        std::size_t size;
    };

    ItemStore items_;
    Pool<Value> values_;
    Pool<mpz_class> bigints_;
    Pool<std::complex<double>> complexes_;
    Pool<ObjectData> objects_;
    Pool<TextSpan> long_texts_;
    std::vector<CharBlock> char_blocks_;
    std::vector<std::shared_ptr<const ExternalBytes>> kept_;
    std::vector<std::shared_ptr<const void>> held_;
    std::size_t chars_stored_ = 0;
    char* block_pos_ = nullptr;
    std::size_t block_left_ = 0;
    std::unique_ptr<Value[]> shared_ints_;  // made on first use
    Value* none_;
    Value* true_;
    Value* false_;
};

// A document value with the arena that owns it.
struct Document {
    std::unique_ptr<Arena> arena = std::make_unique<Arena>();
    Value* root = nullptr;
    // The size of the pickle the value was read from, which decides how
    // large its text may grow (0: not read from a pickle).
    std::size_t input_bytes = 0;
};

}  // namespace lumeridge::core
