/*
 * Rebuilds values of a fixed set of standard library types from the calls and states in a pickle,
 * without running any Python. find_library_type turns a module and name into a table row, and
 * build_library_value uses the row's form to choose a builder, which checks the arguments and
 * makes the value in the arena. Later steps add to that value: library_build takes its state,
 * library_append extends a deque and library_set_items fills a mapping. Some functions read back
 * what others stored: timezones read the kwargs of a timedelta, and trimming reads the kwargs of a
 * deque, so these layouts must change together.
 */
#include "core/pickle/library_values.h"

#include <string>

#include "core/error.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/decimal_text.h"
#include "core/pickle/fraction_value.h"
#include "core/pickle/partial_value.h"
#include "core/pickle/path_values.h"
#include "core/pickle/pattern_value.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;

// Several names may share a form, as the four path classes do; the builder still gets the type
// itself and can tell them apart. `re._compile` is a function rather than a class, but it is what
// a pickled pattern calls. A new row also needs a case in build_library_value, or its calls end in
// the refusal there.
constexpr LibraryType kLibraryTypes[] = {
    {"collections", "OrderedDict", ObjectForm::OrderedDict},
    {"collections", "defaultdict", ObjectForm::DefaultDict},
    {"collections", "Counter", ObjectForm::Counter},
    {"collections", "deque", ObjectForm::Deque},
    {"datetime", "date", ObjectForm::Date},
    {"datetime", "time", ObjectForm::Time},
    {"datetime", "datetime", ObjectForm::DateTime},
    {"datetime", "timedelta", ObjectForm::TimeDelta},
    {"datetime", "timezone", ObjectForm::TimeZone},
    {"decimal", "Decimal", ObjectForm::Decimal},
    {"uuid", "UUID", ObjectForm::Uuid},
    {"builtins", "range", ObjectForm::Range},
    {"builtins", "slice", ObjectForm::Slice},
    {"fractions", "Fraction", ObjectForm::Fraction},
    {"pathlib", "PurePosixPath", ObjectForm::Path},
    {"pathlib", "PureWindowsPath", ObjectForm::Path},
    {"pathlib", "PosixPath", ObjectForm::Path},
    {"pathlib", "WindowsPath", ObjectForm::Path},
    {"re", "_compile", ObjectForm::Pattern},
    {"functools", "partial", ObjectForm::Partial},
};

// The built-in types a defaultdict may have as its factory: calling one
// makes an empty or zero value and runs nothing else.
constexpr std::string_view kFactoryTypes[] = {"int",   "float", "complex", "str",       "bytes", "bytearray",
                                              "list",  "tuple", "dict",    "set",       "frozenset", "bool",
                                              "object"};

[[noreturn]] void invalid(const Value& type, const std::string& why) {
    throw Error(global_name(type) + ": " + why);
}

// i holds the number only while big is clear, so this test has to come before any read of i.
bool is_small_int(const Value* v) { return v->kind == Kind::Int && !v->big; }

bool form_is(const Value* v, ObjectForm form) { return v->kind == Kind::Object && v->obj->form == form; }

// Reads i without looking at big, so an Int passed in must be a small one.
std::int64_t int_of(const Value* v) { return v->kind == Kind::Bool ? (v->b ? 1 : 0) : v->i; }

// UTC is not an object of the TimeZone form but a Global with the dotted name 'timezone.utc', the
// same value that build_timezone returns for a zero offset without a name.
bool is_utc(const Value* v) {
    return v->kind == Kind::Global && v->obj->module == "datetime" && v->obj->qualname == "timezone.utc";
}

// A tzinfo argument: None, a timezone, a ZoneInfo, or an instance of a
// tzinfo class.
bool is_tzinfo(const Value* v) {
    return v->kind == Kind::None || is_utc(v) || form_is(v, ObjectForm::TimeZone) || form_is(v, ObjectForm::ZoneInfo) ||
           (v->kind == Kind::Object && v->obj->form == ObjectForm::Instance);
}

Value* kwargs_dict(Arena& arena, std::initializer_list<std::pair<const char*, Value*>> entries) {
    Value* d = arena.dict();
    for (const auto& [key, value] : entries) dict_set(*d, arena.str(key), value);
    return d;
}

// The payload bytes of a date, time or datetime pickle.
std::string_view payload(const Value& type, const Args& args, std::size_t size) {
    if (args.empty() || args[0]->kind != Kind::Bytes || args[0]->str().size() != size) refuse_call(type, args);
    return args[0]->str();
}

// Checks no bounds: payload() has to fix the length first. The cast keeps bytes from 0x80 up from
// turning negative where char is signed.
unsigned byte_at(std::string_view s, std::size_t k) { return static_cast<unsigned char>(s[k]); }

// The month is used as an index, so it must already be in 1..12; check_date tests it before
// calling. The century rule makes 2000 a leap year but not 1900.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

void check_date(const Value& type, int year, int month, int day) {
    if (year < 1 || year > 9999) invalid(type, "year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) invalid(type, "month must be in 1..12");
    if (day < 1 || day > days_in_month(year, month)) invalid(type, "day is out of range for month");
}

// The clock part of a time or datetime payload, from byte `at`: hour,
// minute, second and microsecond. Appends them to `fields` as repr shows
// them: microseconds only when not zero, seconds only when they or the
// microseconds are not zero.
void clock_fields(const Value& type, std::string_view p, std::size_t at, int hour, Args& fields, Arena& arena) {
    // `at` is the position of the hour's byte, yet the hour comes as a parameter, because in a
    // time payload that byte also carries the fold flag and the caller has to mask it off.
    unsigned minute = byte_at(p, at + 1), second = byte_at(p, at + 2);
    // Three bytes with the highest first: 0x07 0xA1 0x20 make 500000, half a second.
    unsigned micro = byte_at(p, at + 3) << 16 | byte_at(p, at + 4) << 8 | byte_at(p, at + 5);
    if (hour > 23 || minute > 59 || second > 59 || micro > 999999) invalid(type, "a time field is out of range");
    fields.push_back(arena.integer(std::int64_t{hour}));
    fields.push_back(arena.integer(std::int64_t{minute}));
    // The fields are positional, so a zero second must still be stored when microseconds follow:
    // 12:30 with 5 microseconds gives 12, 30, 0, 5.
    if (second || micro) fields.push_back(arena.integer(std::int64_t{second}));
    if (micro) fields.push_back(arena.integer(std::int64_t{micro}));
}

// Makes the keyword part of a time or datetime, where `tz_at` is the index the tzinfo argument
// would have. A None there counts as no tzinfo at all. With neither a tzinfo nor a fold the result
// is null rather than an empty dict, so the object carries no kwargs.
Value* time_kwargs(const Value& type, const Args& args, std::size_t tz_at, bool fold, Arena& arena) {
    Value* tz = args.size() > tz_at ? args[tz_at] : nullptr;
    if (tz && !is_tzinfo(tz)) refuse_call(type, args);
    if (tz && tz->kind == Kind::None) tz = nullptr;
    if (!tz && !fold) return nullptr;
    Value* d = arena.dict();
    if (tz) dict_set(*d, arena.str("tzinfo"), tz);
    if (fold) dict_set(*d, arena.str("fold"), arena.integer(std::int64_t{1}));
    return d;
}

Value* build_date(Value& type, const Args& args, Arena& arena) {
    if (args.size() != 1) refuse_call(type, args);
    std::string_view p = payload(type, args, 4);
    // The year takes two bytes with the higher first: 0x07 0xE8 is 7 * 256 + 232 = 2024.
    int year = static_cast<int>(byte_at(p, 0) * 256 + byte_at(p, 1));
    int month = static_cast<int>(byte_at(p, 2)), day = static_cast<int>(byte_at(p, 3));
    check_date(type, year, month, day);
    Value* o = arena.object(&type, ObjectForm::Date);
    o->obj->args = arena.tuple({arena.integer(std::int64_t{year}), arena.integer(std::int64_t{month}),
                                arena.integer(std::int64_t{day})});
    return o;
}

Value* build_time(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 2) refuse_call(type, args);
    std::string_view p = payload(type, args, 6);
    // The top bit of the hour byte is the fold flag and the other seven bits are the hour: 0x97
    // means 23 with fold set.
    bool fold = byte_at(p, 0) & 0x80;
    Args fields;
    clock_fields(type, p, 0, static_cast<int>(byte_at(p, 0) & 0x7F), fields, arena);
    Value* o = arena.object(&type, ObjectForm::Time);
    o->obj->args = arena.tuple(std::move(fields));
    o->obj->kwargs = time_kwargs(type, args, 1, fold, arena);
    return o;
}

Value* build_datetime(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 2) refuse_call(type, args);
    std::string_view p = payload(type, args, 10);
    int year = static_cast<int>(byte_at(p, 0) * 256 + byte_at(p, 1));
    // A datetime keeps the fold flag in its month byte instead of its hour byte: 0x8B is month 11
    // with fold set. The flag has to be masked off before check_date sees the month.
    bool fold = byte_at(p, 2) & 0x80;
    int month = static_cast<int>(byte_at(p, 2) & 0x7F), day = static_cast<int>(byte_at(p, 3));
    check_date(type, year, month, day);
    Args fields = {arena.integer(std::int64_t{year}), arena.integer(std::int64_t{month}),
                   arena.integer(std::int64_t{day})};
    // The hour byte goes in unmasked, so one with its top bit set fails the range test in
    // clock_fields.
    clock_fields(type, p, 4, static_cast<int>(byte_at(p, 4)), fields, arena);
    Value* o = arena.object(&type, ObjectForm::DateTime);
    o->obj->args = arena.tuple(std::move(fields));
    o->obj->kwargs = time_kwargs(type, args, 1, fold, arena);
    return o;
}

// Pickles store a timedelta already normalised, as its days, seconds and
// microseconds; anything else would be normalised by the constructor, which
// is not worth modelling.
Value* build_timedelta(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 3) refuse_call(type, args);
    // Parts that the call leaves out stay zero.
    std::int64_t part[3] = {0, 0, 0};
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (!is_small_int(args[k])) refuse_call(type, args);
        part[k] = args[k]->i;
    }
    // Only the days may be negative: minus one second arrives as days -1 and seconds 86399.
    // build_timezone relies on this when it judges an offset by its days.
    if (part[1] < 0 || part[1] >= 86400 || part[2] < 0 || part[2] >= 1000000)
        invalid(type, "seconds or microseconds are not normalised");
    if (part[0] < -999999999 || part[0] > 999999999) invalid(type, "days are out of range");
    Value* o = arena.object(&type, ObjectForm::TimeDelta);
    static constexpr const char* kNames[] = {"days", "seconds", "microseconds"};
    Value* kw = arena.dict();
    // Parts that are zero are left out, and timedelta_part reads a missing name as 0. One hour
    // thus becomes a dict with only 'seconds' set to 3600.
    for (int k = 0; k < 3; ++k)
        if (part[k]) dict_set(*kw, arena.str(kNames[k]), arena.integer(part[k]));
    // When all three parts are zero, a single positional 0 stands in for them, as in Python's own
    // repr, timedelta(0), and kwargs stays null.
    if (kw->dict->entries.empty())
        o->obj->args = arena.tuple({arena.integer(std::int64_t{0})});
    else
        o->obj->kwargs = kw;
    return o;
}

// Reads back what build_timedelta stored, so it takes for granted that the keys are strings and
// the values small ints. Null kwargs is the zero timedelta.
std::int64_t timedelta_part(const Value& td, std::string_view name) {
    if (!td.obj->kwargs) return 0;
    for (const DictEntry& e : td.obj->kwargs->dict->entries)
        if (e.key->str() == name) return e.value->i;
    return 0;
}

Value* build_timezone(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 2 || !form_is(args[0], ObjectForm::TimeDelta) ||
        (args.size() == 2 && args[1]->kind != Kind::Str))
        refuse_call(type, args);
    const Value& td = *args[0];
    // As seconds and microseconds are never negative here, the days nearly settle the range. Minus
    // five hours is days -1 with seconds 68400 and passes; days -1 with nothing added is exactly
    // -24 hours and is refused, as is any offset with days of 1 or more.
    std::int64_t days = timedelta_part(td, "days"), seconds = timedelta_part(td, "seconds"),
                 micro = timedelta_part(td, "microseconds");
    // Strictly between -24 and +24 hours.
    bool in_range = days == 0 || (days == -1 && (seconds > 0 || micro > 0));
    if (!in_range) invalid(type, "offset must be strictly between -timedelta(hours=24) and timedelta(hours=24)");
    // timezone(timedelta(0)) is the one UTC object, whose repr is its name.
    if (args.size() == 1 && days == 0 && seconds == 0 && micro == 0) return arena.global("datetime", "timezone.utc");
    // A zero offset that was given a name also gets here, so that its name is kept in args.
    Value* o = arena.object(&type, ObjectForm::TimeZone);
    o->obj->args = arena.tuple(args);
    return o;
}

Value* build_decimal(Value& type, const Args& args, Arena& arena) {
    if (args.size() > 1) refuse_call(type, args);
    // A call without arguments keeps this text, since Decimal() is zero. Each kind of argument
    // ends as text too, so the object holds one string whatever it was made from.
    std::string text = "0";
    if (!args.empty()) {
        if (args[0]->kind == Kind::Str) {
            auto s = decimal_str(args[0]->str());
            if (!s) invalid(type, "the text is no decimal number");
            text = *s;
        } else if (is_small_int(args[0])) {
            text = std::to_string(args[0]->i);
        } else if (args[0]->kind == Kind::Int) {
            text = args[0]->bigint->get_str();
        } else {
            refuse_call(type, args);
        }
    }
    Value* o = arena.object(&type, ObjectForm::Decimal);
    o->obj->args = arena.tuple({arena.str(text)});
    return o;
}

Value* build_range(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 3) refuse_call(type, args);
    for (Value* a : args)
        if (a->kind != Kind::Int && a->kind != Kind::Bool) refuse_call(type, args);
    // Turns a bool into an int, so that the object's args hold ints alone: range(True) is stored
    // as 0 and 1.
    auto as_int = [&](Value* a) { return a->kind == Kind::Bool ? arena.integer(int_of(a)) : a; };
    // A single argument is the stop, so the start has to be supplied as 0; range(5) is stored as 0
    // and 5.
    Value* start = args.size() == 1 ? arena.integer(std::int64_t{0}) : as_int(args[0]);
    Value* stop = as_int(args.size() == 1 ? args[0] : args[1]);
    Value* step = args.size() == 3 ? as_int(args[2]) : nullptr;
    if (step && !step->big && step->i == 0) invalid(type, "arg 3 must not be zero");
    Value* o = arena.object(&type, ObjectForm::Range);
    // A step of 1 is dropped because Python's repr doesn't show it: range(0, 10, 1) prints as
    // range(0, 10). i is compared only when big is clear.
    if (step && (step->big || step->i != 1))
        o->obj->args = arena.tuple({start, stop, step});
    else
        o->obj->args = arena.tuple({start, stop});
    return o;
}

Value* build_slice(Value& type, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 3) refuse_call(type, args);
    Value* none = arena.none();
    Value* o = arena.object(&type, ObjectForm::Slice);
    // As with range, a lone argument is the stop: slice(5) is stored as None, 5, None. The three
    // parts are kept even when they are None, and they may be of any kind.
    if (args.size() == 1)
        o->obj->args = arena.tuple({none, args[0], none});
    else
        o->obj->args = arena.tuple({args[0], args[1], args.size() == 3 ? args[2] : none});
    return o;
}

void add_entries(Value& target, const Value& from, Arena& arena) {
    if (!target.obj->dict_items) target.obj->dict_items = arena.dict();
    for (const DictEntry& e : from.dict->entries) dict_set(*target.obj->dict_items, e.key, e.value);
}

Value* build_mapping(Value& type, const LibraryType& lib, const Args& args, Arena& arena) {
    Value* o = arena.object(&type, lib.form);
    o->obj->dict_items = arena.dict();
    // The index of the argument that may hold the initial entries. It is 0 for OrderedDict and
    // Counter and becomes 1 for defaultdict, whose first argument is the factory, so the same two
    // tests below serve all three.
    std::size_t first_mapping = 0;
    if (lib.form == ObjectForm::DefaultDict) {
        Value* factory = args.empty() ? arena.none() : args[0];
        bool builtin_type = factory->kind == Kind::Global && factory->obj->module == "builtins";
        // Coming from builtins is not enough: the name must also be in kFactoryTypes. 'list'
        // passes, while a function such as 'eval' is refused.
        if (builtin_type) {
            builtin_type = false;
            for (std::string_view t : kFactoryTypes) builtin_type = builtin_type || factory->obj->qualname == t;
        }
        // A defaultdict without arguments passes with None as its factory, and that None is stored
        // in args like any other factory.
        if (factory->kind != Kind::None && !builtin_type) refuse_call(type, args);
        o->obj->args = arena.tuple({factory});
        first_mapping = 1;
    }
    if (args.size() > first_mapping + 1) refuse_call(type, args);
    if (args.size() == first_mapping + 1) {
        if (args[first_mapping]->kind != Kind::Dict) refuse_call(type, args);
        add_entries(*o, *args[first_mapping], arena);
    }
    return o;
}

Value* build_deque(Value& type, const Args& args, Arena& arena) {
    if (args.size() > 2) refuse_call(type, args);
    Value* o = arena.object(&type, ObjectForm::Deque);
    o->obj->list_items = arena.list();
    // maxlen has to be stored before the items are added, because library_append finds the limit
    // in kwargs. deque([1, 2, 3], 2) thus keeps 2 and 3; in the other order all three would stay.
    if (args.size() == 2) {
        Value* maxlen = args[1];
        if (maxlen->kind != Kind::None) {
            // maxlen_of later casts this number to an unsigned size without a test of its own, so
            // a big or negative one must be stopped here.
            if (!is_small_int(maxlen)) refuse_call(type, args);
            if (maxlen->i < 0) invalid(type, "maxlen must be non-negative");
            o->obj->kwargs = kwargs_dict(arena, {{"maxlen", maxlen}});
        }
    }
    if (!args.empty()) {
        if (args[0]->kind != Kind::List && args[0]->kind != Kind::Tuple) refuse_call(type, args);
        const auto& items = args[0]->seq->items;
        library_append(*o, Args(items.begin(), items.end()), arena);
    }
    return o;
}

}  // namespace

const LibraryType* find_library_type(std::string_view module, std::string_view name) {
    for (const LibraryType& t : kLibraryTypes)
        if (t.module == module && t.name == name) return &t;
    return nullptr;
}

Value* build_library_value(Value& type, const LibraryType& lib, const std::vector<Value*>& args,
                           const Value* kwargs, Arena& arena) {
    // Has to come before the check on keyword arguments: a partial is the one form here that is
    // handed them. For the others an empty dict counts as none given.
    if (lib.form == ObjectForm::Partial) return build_partial(type, args, kwargs, arena);
    if (kwargs && !(kwargs->kind == Kind::Dict && kwargs->dict->entries.empty()))
        throw Error("keyword arguments to " + global_name(type) + " are not rebuilt");
    switch (lib.form) {
    case ObjectForm::Fraction: return build_fraction(type, args, arena);
    case ObjectForm::Path: return build_path(type, args, arena);
    case ObjectForm::Pattern: return build_pattern(type, args, arena);
    case ObjectForm::OrderedDict:
    case ObjectForm::DefaultDict:
    case ObjectForm::Counter: return build_mapping(type, lib, args, arena);
    case ObjectForm::Deque: return build_deque(type, args, arena);
    case ObjectForm::Date: return build_date(type, args, arena);
    case ObjectForm::Time: return build_time(type, args, arena);
    case ObjectForm::DateTime: return build_datetime(type, args, arena);
    case ObjectForm::TimeDelta: return build_timedelta(type, args, arena);
    case ObjectForm::TimeZone: return build_timezone(type, args, arena);
    case ObjectForm::Decimal: return build_decimal(type, args, arena);
    case ObjectForm::Range: return build_range(type, args, arena);
    case ObjectForm::Slice: return build_slice(type, args, arena);
    case ObjectForm::Uuid:
        // UUID.__new__ alone; its value comes with BUILD.
        if (!args.empty()) refuse_call(type, args);
        // The args stay null, and this is how library_build recognises a UUID that still waits for
        // its value.
        return arena.object(&type, ObjectForm::Uuid);
    // No row of kLibraryTypes has one of these forms. They share the refusal after the switch with
    // any other form that has no builder.
    case ObjectForm::NumpyDtype:
    case ObjectForm::NumpyArray:
    case ObjectForm::NumpyScalar:
    case ObjectForm::TorchStorage:
    case ObjectForm::TorchTensor:
    case ObjectForm::TorchParameter:
    case ObjectForm::Instance:
    default: break;
    }
    refuse_call(type, args);
}

void library_build(Value& target, Value* state, Arena& arena) {
    if (target.obj->form == ObjectForm::Partial) return partial_build(target, state, arena);
    const Value& type = *target.obj->callable;
    bool empty = !state || state->kind == Kind::None || (state->kind == Kind::Dict && state->dict->entries.empty());
    // Covers every form but a UUID that has no value yet. A second BUILD on a finished UUID lands
    // here too, so a state with content is refused instead of replacing the value.
    if (target.obj->form != ObjectForm::Uuid || target.obj->args) {
        if (empty) return;
        // Attributes set on a mapping (a state_dict's _metadata): its repr
        // shows none of them.
        const ObjectForm f = target.obj->form;
        if ((f == ObjectForm::OrderedDict || f == ObjectForm::DefaultDict || f == ObjectForm::Counter) &&
            state->kind == Kind::Dict)
            return;
        invalid(type, std::string("BUILD gives it a '") + kind_type_name(state->kind) + "' state, which is not rebuilt");
    }
    // UUID's state: {'int': the 128-bit value, 'is_safe': ...}.
    const Value* number = nullptr;
    if (state && state->kind == Kind::Dict)
        for (const DictEntry& e : state->dict->entries)
            if (e.key->kind == Kind::Str && e.key->str() == "int") number = e.value;
    // An empty state is not let through for a new UUID: it has no 'int' and ends here, so the
    // object is never left without its value by a BUILD that succeeds.
    if (!number || number->kind != Kind::Int) invalid(type, "the state holds no 'int'");
    mpz_class n = number->big ? *number->bigint : mpz_class(static_cast<long>(number->i));
    // The sign needs its own test, since mpz_sizeinbase looks only at the magnitude. The limit of
    // 128 bits also means at most 32 hex digits, without which the subtraction in the padding
    // below would wrap around.
    if (n < 0 || mpz_sizeinbase(n.get_mpz_t(), 2) > 128) invalid(type, "int is out of range (need a 128-bit value)");
    std::string hex = n.get_str(16);
    // Small values need their leading zeros: 1 becomes 31 zeros and a 1.
    hex.insert(0, 32 - hex.size(), '0');
    // The dashes go in from right to left, so that an insertion doesn't shift the places still to
    // come. The groups come out as 8, 4, 4, 4 and 12 digits.
    for (std::size_t at : {20u, 16u, 12u, 8u}) hex.insert(at, 1, '-');
    target.obj->args = arena.tuple({arena.str(hex)});
}

namespace {

// Relies on build_deque having stored maxlen as the only entry, a small int that is not negative.
// The caller must know that kwargs is set, which it isn't for an unbounded deque.
std::size_t maxlen_of(const Value& deque) {
    return static_cast<std::size_t>(deque.obj->kwargs->dict->entries[0].value->i);
}

// Moves the last maxlen items to the front and cuts off the rest: 1 to 5 with a maxlen of 3 leaves
// 3, 4, 5. Copying forwards is right although the ranges may overlap, because the target starts
// before the source. A maxlen of 0 empties the list.
void keep_last(ArenaArray<Value*>& held, std::size_t maxlen) {
    if (held.size() <= maxlen) return;
    std::copy(held.end() - static_cast<std::ptrdiff_t>(maxlen), held.end(), held.begin());
    held.resize(maxlen);
}

}  // namespace

// Cuts the noted deques to their limit. It must run before their items are used, because until
// then a deque may hold up to twice its maxlen. A deque noted more than once does no harm, as
// keep_last returns at once when nothing is over.
void DequeTrims::finish() {
    for (Value* deque : pending_) keep_last(deque->obj->list_items->seq->items, maxlen_of(*deque));
    pending_.clear();
}

void library_append(Value& target, const std::vector<Value*>& items, Arena& arena, DequeTrims* trims) {
    if (target.obj->form != ObjectForm::Deque) {
        throw Error("cannot append to a " + global_name(*target.obj->callable) + " value");
    }
    if (!target.obj->list_items) target.obj->list_items = arena.list();
    auto& held = target.obj->list_items->seq->items;
    const std::size_t before = held.size();
    held.insert(held.end(), items.begin(), items.end());
    // No kwargs means no maxlen, so the deque keeps everything.
    if (!target.obj->kwargs) return;
    const std::size_t maxlen = maxlen_of(target);
    // Cutting after each append would move maxlen items every time. With `trims` given, a deque
    // may grow to twice its limit first, so each move is paid for by more than maxlen new items.
    // Adding single items with a maxlen of 3, the 4th gets the deque noted, the 5th and 6th change
    // nothing more, and the 7th cuts it back to 3. Without `trims` nobody would finish the work
    // later, so the cut is made at once.
    if (!trims || held.size() > 2 * maxlen) {
        // Also reached when one large append passes twice the limit. Nothing needs noting then,
        // since the deque is within its maxlen again.
        keep_last(held, maxlen);
    } else if (before <= maxlen && held.size() > maxlen) {
        trims->note(target);
    }
}

// The vector alternates keys and values, and the pairs are set in their order. A key left over at
// the end without a value is passed over, because the loop requires k + 1 to be a valid index.
// Forms other than the three mappings are refused before anything is changed.
void library_set_items(Value& target, const std::vector<Value*>& keys_and_values, Arena& arena) {
    ObjectForm f = target.obj->form;
    if (f != ObjectForm::OrderedDict && f != ObjectForm::DefaultDict && f != ObjectForm::Counter)
        throw Error("cannot set items of a " + global_name(*target.obj->callable) + " value");
    if (!target.obj->dict_items) target.obj->dict_items = arena.dict();
    for (std::size_t k = 0; k + 1 < keys_and_values.size(); k += 2)
        dict_set(*target.obj->dict_items, keys_and_values[k], keys_and_values[k + 1]);
}

}  // namespace lumeridge::core::pickle_names
