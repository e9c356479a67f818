/*
 * Rebuilds pandas values from the calls and states in a pickle, without running pandas.
 * find_pandas_call maps a global's name to a kind of call, and build_pandas_value sends the
 * arguments to the builder for it, which checks them and returns an Object with plain arguments.
 * Classes made by NEWOBJ take two steps: first a placeholder named "X.__new__", then pandas_build
 * checks the state and turns that same Object into the finished value. Parts are built from the
 * inside out: dtype, array, block, manager, then frame or series. Input that fails a check ends in
 * an Error.
 */
#include "core/pickle/pandas_values.h"

#include <limits>
#include <string>

#include "core/error.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/numpy_model.h"
#include "core/pickle/pandas_arrays.h"
#include "core/pickle/pandas_model.h"
#include "core/pickle/pandas_zones.h"
#include "core/pickle/text_codecs.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;
using pandas::is_a;

// find_pandas_call hands out a pointer to the call member, so entries must live in static storage,
// as kNames does.
struct PandasName {
    std::string_view module;
    std::string_view name;
    PandasCall call;
};

// pandas 1.5 and 2.x spell the same steps with these names.
constexpr PandasName kNames[] = {
    {"pandas._libs.internals", "_unpickle_block", PandasCall::UnpickleBlock},
    {"pandas.core.internals.blocks", "new_block", PandasCall::UnpickleBlock},
    {"pandas.core.internals.managers", "BlockManager", PandasCall::BlockManager},
    {"pandas._libs.internals", "BlockManager", PandasCall::BlockManager},
    {"pandas.core.internals.managers", "SingleBlockManager", PandasCall::SingleBlockManager},
    {"pandas.core.indexes.base", "_new_Index", PandasCall::NewIndex},
    {"pandas.core.indexes.datetimes", "_new_DatetimeIndex", PandasCall::NewDatetimeIndex},
    {"pandas._libs.arrays", "__pyx_unpickle_NDArrayBacked", PandasCall::UnpickleBacked},
    {"pandas._libs.tslibs.timestamps", "_unpickle_timestamp", PandasCall::UnpickleTimestamp},
    {"pandas._libs.tslibs.timedeltas", "_timedelta_unpickle", PandasCall::UnpickleTimedelta},
    {"pandas._libs.tslibs.nattype", "__nat_unpickle", PandasCall::UnpickleTimestamp},
    {"pytz", "_p", PandasCall::PytzZone},
    {"pytz", "_UTC", PandasCall::PytzUtc},
    {"pytz", "FixedOffset", PandasCall::PytzFixed},
    {"pandas.core.frame", "DataFrame", PandasCall::NewObject},
    {"pandas.core.series", "Series", PandasCall::NewObject},
    {"pandas.core.arrays.integer", "IntegerArray", PandasCall::NewObject},
    {"pandas.core.arrays.floating", "FloatingArray", PandasCall::NewObject},
    {"pandas.core.arrays.boolean", "BooleanArray", PandasCall::NewObject},
    {"pandas.core.dtypes.dtypes", "CategoricalDtype", PandasCall::NewObject},
    {"pandas.core.dtypes.dtypes", "DatetimeTZDtype", PandasCall::NewObject},
    {"pandas.core.arrays.string_", "StringDtype", PandasCall::NewObject},
    {"pandas.core.arrays.boolean", "BooleanDtype", PandasCall::NewObject},
};

// The offsets an index's frequency can be, with the code pandas' freqstr
// writes for each; the anchored ones take their anchor as a third argument.
struct OffsetName {
    std::string_view name;
    std::string_view code;
};

// The name is matched against the pickled class name, and the code becomes the first argument of
// the offset part.
constexpr OffsetName kOffsets[] = {
    {"Day", "D"},          {"Hour", "H"},        {"Minute", "T"},        {"Second", "S"},
    {"Milli", "L"},        {"Micro", "U"},       {"Nano", "N"},          {"MonthEnd", "M"},
    {"MonthBegin", "MS"},  {"BusinessDay", "B"}, {"Week", "W"},          {"YearEnd", "A"},
    {"YearBegin", "AS"},   {"QuarterEnd", "Q"},  {"QuarterBegin", "QS"}, {"BusinessMonthEnd", "BM"},
    {"BusinessMonthBegin", "BMS"},
};

// Cython's checksums of NDArrayBacked's members, which its unpickler checks.
constexpr std::int64_t kBackedChecksums[] = {223698104, 0x1e2b0f5, 0x9be8a36};

// Being noreturn lets a function that returns a value end with this call, as label_value and
// placement_of do. It reports bad contents; refuse_call is used where the call itself has the
// wrong form.
[[noreturn]] void invalid(std::string_view what, const std::string& why) {
    throw Error("pandas " + std::string(what) + ": " + why);
}

// A number with big set doesn't fit in i, so i may be read only after this test. The pointer must
// not be null, unlike for is_none.
bool is_small_int(const Value* v) { return v->kind == Kind::Int && !v->big; }
// Null counts as None, so a key absent from a dict and a key set to None are handled alike.
bool is_none(const Value* v) { return !v || v->kind == Kind::None; }
bool is_empty_dict(const Value* v) { return v->kind == Kind::Dict && v->dict->entries.empty(); }

// The order of args is the layout that pandas_model.h lists for the class; pandas::field later
// reads them by position, so reordering them here breaks the readers.
Value* make(Arena& arena, const char* module, std::string_view cls, ObjectForm form, Args args) {
    Value* o = arena.object(arena.global(module, std::string(cls)), form);
    o->obj->args = arena.tuple(std::move(args));
    return o;
}

// Turns an Object in place into the pandas value it stands for, so every
// reference the pickle's memo holds to it sees the result.
void become(Value& target, std::string_view cls, ObjectForm form, Args args, Arena& arena) {
    // The module stays as it was; the name, form and arguments are replaced. Dropping the state
    // leaves the arguments as the one place that holds the contents.
    target.obj->qualname = std::string(cls);
    target.obj->form = form;
    target.obj->args = arena.tuple(std::move(args));
    target.obj->state = nullptr;
}

// Returns null when the key is absent, and the first match otherwise. The caller must already know
// that d is a dict.
const Value* dict_get(const Value& d, std::string_view key) {
    for (const DictEntry& e : d.dict->entries)
        if (e.key->kind == Kind::Str && e.key->str() == key) return e.value;
    return nullptr;
}

// The keyword dict of an index or a state: str keys, each known.
const Value& keyword_dict(std::string_view what, const Value* d, std::initializer_list<std::string_view> known) {
    if (!d || d->kind != Kind::Dict) invalid(what, "its state is not a dict");
    // An unknown key is refused, so a state with contents this reader doesn't understand can't
    // pass as complete. Keys that a caller lists but doesn't read, such as _cache, are accepted
    // and dropped.
    for (const DictEntry& e : d->dict->entries) {
        bool ok = e.key->kind == Kind::Str;
        if (ok) {
            ok = false;
            for (std::string_view k : known) ok = ok || e.key->str() == k;
        }
        if (!ok)
            invalid(what, "its state holds " +
                              (e.key->kind == Kind::Str ? "'" + pickle_text::printable(e.key->str()) + "'"
                                                        : std::string("a key that isn't text")) +
                              ", which is not rebuilt");
    }
    return *d;
}

// A label: what pandas shows as a name must be a plain value.
Value* label_value(std::string_view what, const Value* v, Arena& arena) {
    // A name absent from the state becomes None. Other accepted labels are returned as the same
    // Value, not as a copy, so they stay shared with the rest of the document.
    if (!v) return arena.none();
    switch (v->kind) {
    case Kind::None:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Float:
    case Kind::Str:
    case Kind::Bytes:
    case Kind::Tuple: return const_cast<Value*>(v);
    default: break;
    }
    // Lets a Timestamp, Timedelta or NaT serve as a name, as happens when a column is taken from a
    // frame labelled by dates.
    if (v->kind == Kind::Object && v->obj->form == ObjectForm::PandasScalar) return const_cast<Value*>(v);
    invalid(what, std::string("a name given as a '") + kind_type_name(v->kind) + "' value is not rebuilt");
}

// --- time zones, offsets, scalars -------------------------------------------

Value* zone_value(std::string_view what, Value* tz, Arena& arena) {
    return pandas_zones::zone_argument(what, tz, arena);
}

// The arguments are the multiple, the normalize flag and, for some offsets, an anchor. The part
// made from them holds the code, the multiple, the flag and the anchor, with None when there is no
// anchor.
Value* build_offset(Value& callable, const OffsetName& off, const Args& args, Arena& arena) {
    if (args.size() < 2 || args.size() > 3 || !is_small_int(args[0]) || args[1]->kind != Kind::Bool)
        refuse_call(callable, args);
    std::int64_t n = args[0]->i;
    // A multiple of zero would be a frequency that doesn't advance; the limits themselves, plus
    // and minus 1000000000, are accepted.
    if (n == 0 || n < -1000000000 || n > 1000000000) invalid("offset", "its multiple is out of range");
    Value* anchor = arena.none();
    if (args.size() == 3) {
        const Value* a = args[2];
        if (off.name == "BusinessDay") {
            // The offset timedelta is shown only when it isn't zero.
            if (!(a->kind == Kind::Object && a->obj->form == ObjectForm::TimeDelta)) refuse_call(callable, args);
        } else if (a->kind == Kind::None) {
        } else if (!is_small_int(a)) {
            refuse_call(callable, args);
        } else {
            bool week = off.name == "Week";
            // A week is anchored to a weekday, 0 to 6, and the others to a month, 1 to 12. So 0 is
            // valid for Week and refused for YearEnd, while 12 is the reverse.
            if (a->i < (week ? 0 : 1) || a->i > (week ? 6 : 12)) invalid("offset", "its anchor is out of range");
            anchor = args[2];
        }
    }
    // freq_value recognises an offset by this module name, so the two strings must stay the same.
    return make(arena, "pandas._libs.tslibs.offsets", off.name, ObjectForm::PandasPart,
                {arena.str(off.code), args[0], args[1], anchor});
}

Value* freq_value(std::string_view what, const Value* v, Arena& arena) {
    if (is_none(v)) return arena.none();
    // Matches the part's module rather than its class name, because offset parts carry many class
    // names. The part is shared, not copied.
    if (v->kind == Kind::Object && v->obj->form == ObjectForm::PandasPart && v->obj->module == "pandas._libs.tslibs.offsets")
        return const_cast<Value*>(v);
    invalid(what, "its frequency is not one the reader rebuilds");
}

// A resolution code of numpy's datetime units: s, ms, us or ns, as the
// factor that turns it into nanoseconds.
std::int64_t reso_factor(std::string_view what, const Value* reso) {
    if (!is_small_int(reso)) invalid(what, "its resolution is not a number");
    switch (reso->i) {
    case 7: return 1000000000;
    case 8: return 1000000;
    case 9: return 1000;
    case 10: return 1;
    default: invalid(what, "resolution " + std::to_string(reso->i) + " is not rebuilt");
    }
}

// A value of 5 in milliseconds has factor 1000000 and becomes 5000000 nanoseconds.
Value* nanoseconds(std::string_view what, const Value* v, std::int64_t factor, Arena& arena) {
    if (!is_small_int(v)) invalid(what, "its value is not a 64-bit number");
    std::int64_t out = 0;
    // Ten billion seconds would be 10^19 nanoseconds, beyond int64, and is refused. A product
    // equal to kNaT is refused too, so a Timestamp or Timedelta made here can't be mistaken for
    // NaT.
    if (__builtin_mul_overflow(v->i, factor, &out) || out == pandas::kNaT) invalid(what, "its value is out of range");
    return arena.integer(out);
}

Value* build_timestamp(Value& callable, const Args& args, Arena& arena) {
    // The name table sends both unpicklers here, so the callable's own name tells them apart. NaT
    // gets a single argument, its value; reading a zone or frequency from it through pandas::field
    // throws.
    if (callable.obj->qualname == "__nat_unpickle") {
        if (args.size() != 1 || !is_none(args[0])) refuse_call(callable, args);
        return make(arena, "pandas", "NaT", ObjectForm::PandasScalar, {arena.integer(pandas::kNaT)});
    }
    if (args.size() != 4) refuse_call(callable, args);
    // The pickle gives value, frequency, zone and resolution, in that order, whereas the finished
    // value holds value, zone, frequency. The resolution is used up in the conversion and isn't
    // kept.
    Value* value = nanoseconds("Timestamp", args[0], reso_factor("Timestamp", args[3]), arena);
    return make(arena, "pandas", "Timestamp", ObjectForm::PandasScalar,
                {value, zone_value("Timestamp", args[2], arena), freq_value("Timestamp", args[1], arena)});
}

// The arguments are the value and its resolution; the result keeps just the nanoseconds.
Value* build_timedelta(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 2) refuse_call(callable, args);
    Value* value = nanoseconds("Timedelta", args[0], reso_factor("Timedelta", args[1]), arena);
    return make(arena, "pandas", "Timedelta", ObjectForm::PandasScalar, {value});
}

// --- indexes ----------------------------------------------------------------

struct IndexClass {
    std::string_view module;
    std::string_view name;
};

constexpr IndexClass kIndexClasses[] = {
    {"pandas.core.indexes.base", "Index"},
    {"pandas.core.indexes.range", "RangeIndex"},
    {"pandas.core.indexes.numeric", "Int64Index"},
    {"pandas.core.indexes.numeric", "UInt64Index"},
    {"pandas.core.indexes.numeric", "Float64Index"},
    {"pandas.core.indexes.numeric", "NumericIndex"},
    {"pandas.core.indexes.multi", "MultiIndex"},
    {"pandas.core.indexes.category", "CategoricalIndex"},
    {"pandas.core.indexes.datetimes", "DatetimeIndex"},
    {"pandas.core.indexes.timedeltas", "TimedeltaIndex"},
};

// Module and name must both match. The result views a string in the static table, so it outlives
// the pickled value; an empty result means the class is unknown or isn't a Global.
std::string_view index_class(const Value* cls) {
    if (cls->kind != Kind::Global) return {};
    for (const IndexClass& c : kIndexClasses)
        if (cls->obj->module == c.module && cls->obj->qualname == c.name) return c.name;
    return {};
}

// Absent and None both give the fallback, which is how an omitted start or step gets its default.
std::int64_t int_arg(std::string_view what, const Value* v, std::int64_t fallback) {
    if (is_none(v)) return fallback;
    if (!is_small_int(v)) invalid(what, "a bound is not a 64-bit number");
    return v->i;
}

Value* build_range_index(const Value& d, Arena& arena) {
    keyword_dict("RangeIndex", &d, {"name", "start", "stop", "step"});
    std::int64_t start = int_arg("RangeIndex", dict_get(d, "start"), 0);
    std::int64_t stop = int_arg("RangeIndex", dict_get(d, "stop"), 0);
    std::int64_t step = int_arg("RangeIndex", dict_get(d, "step"), 1);
    if (step == 0) invalid("RangeIndex", "its step is zero");
    // With both bounds within a quarter of int64's range, their difference can't overflow when the
    // length is computed. The smallest int64 is refused as a step because pandas_index_length
    // negates negative steps.
    if (step == INT64_MIN || start < -(INT64_MAX / 4) || start > INT64_MAX / 4 || stop < -(INT64_MAX / 4) ||
        stop > INT64_MAX / 4)
        invalid("RangeIndex", "its bounds are out of range");
    return make(arena, "pandas", "RangeIndex", ObjectForm::PandasIndex,
                {arena.integer(start), arena.integer(stop), arena.integer(step),
                 label_value("RangeIndex", dict_get(d, "name"), arena)});
}

// Index(data) as pandas 1.5 makes it: numbers become Int64Index,
// UInt64Index or Float64Index, whatever class the pickle named.
Value* build_plain_index(std::string_view cls, const Value& d, Arena& arena) {
    // The dtype key is accepted but not read: the type of the index follows from the data.
    keyword_dict(cls, &d, {"data", "name", "dtype"});
    const Value* data = dict_get(d, "data");
    if (!data) invalid(cls, "it has no data");
    Value* name = label_value(cls, dict_get(d, "name"), arena);
    // For a pandas array the data decides the class as well, so an Index over a Categorical comes
    // out as a CategoricalIndex.
    if (is_a(*data, ObjectForm::PandasArray, "Categorical"))
        return make(arena, "pandas", "CategoricalIndex", ObjectForm::PandasIndex, {const_cast<Value*>(data), name});
    if (is_a(*data, ObjectForm::PandasArray, "DatetimeArray"))
        return make(arena, "pandas", "DatetimeIndex", ObjectForm::PandasIndex, {const_cast<Value*>(data), name});
    if (is_a(*data, ObjectForm::PandasArray, "TimedeltaArray"))
        return make(arena, "pandas", "TimedeltaIndex", ObjectForm::PandasIndex, {const_cast<Value*>(data), name});
    // Reached when the data is none of the three arrays above, so a class that needs one of them
    // can't be built, even from a bare numpy array of dates.
    if (cls == "CategoricalIndex" || cls == "DatetimeIndex" || cls == "TimedeltaIndex")
        invalid(cls, "its data is not the array it needs");
    ColumnShape shape = column_shape(*data);
    // The shape test also lets a masked or string array through; array_element calls those Other,
    // and the switch below refuses them.
    if (shape.rows != 1 || !shape.one_dim) invalid(cls, "its data is not one-dimensional");
    std::string_view made = "Index";
    switch (array_element(*data)) {
    case Element::Int: made = "Int64Index"; break;
    case Element::UInt: made = "UInt64Index"; break;
    case Element::Float: made = "Float64Index"; break;
    case Element::Object:
    case Element::Bool:
    case Element::Complex:
    case Element::Str: break;
    case Element::Datetime:
        made = "DatetimeIndex";
        // Bare datetime64[ns] data is wrapped in a DatetimeArray without zone or frequency, so
        // that a DatetimeIndex holds the same kind of array whichever way it was pickled.
        data = make(arena, "pandas", "DatetimeArray", ObjectForm::PandasArray,
                    {const_cast<Value*>(data), arena.none(), arena.none()});
        break;
    case Element::Timedelta:
        made = "TimedeltaIndex";
        data = make(arena, "pandas", "TimedeltaArray", ObjectForm::PandasArray, {const_cast<Value*>(data), arena.none()});
        break;
    default: invalid(cls, "its data is not one the reader rebuilds");
    }
    // The three classes that name a type must agree with their data: Int64Index over floats is
    // refused. Index and NumericIndex make no such promise, so Index over signed integers simply
    // becomes Int64Index.
    if ((cls == "Int64Index" && made != "Int64Index") || (cls == "UInt64Index" && made != "UInt64Index") ||
        (cls == "Float64Index" && made != "Float64Index"))
        invalid(cls, "its data is not of its dtype");
    return make(arena, "pandas", made, ObjectForm::PandasIndex, {const_cast<Value*>(data), name});
}

std::size_t index_length(const Value& index) {
    // pandas_index_length reads arguments by position and relies on the value being an index, so
    // the form is checked before it is called.
    if (!(index.kind == Kind::Object && index.obj->form == ObjectForm::PandasIndex))
        throw Error("pandas axis is not an index");
    return pandas_index_length(index);
}

Value* build_multi_index(const Value& d, Arena& arena) {
    keyword_dict("MultiIndex", &d, {"levels", "codes", "labels", "sortorder", "names", "verify_integrity"});
    const Value* levels = dict_get(d, "levels");
    const Value* codes = dict_get(d, "codes");
    // The codes may come under the name labels instead; codes wins when both are present.
    if (!codes) codes = dict_get(d, "labels");
    const Value* names = dict_get(d, "names");
    auto is_seq = [](const Value* v) { return v && (v->kind == Kind::List || v->kind == Kind::Tuple); };
    if (!is_seq(levels) || !is_seq(codes)) invalid("MultiIndex", "its levels and codes are not lists");
    std::size_t n = levels->seq->items.size();
    // At least one level is required, because the length of the finished index is read from its
    // first codes array.
    if (n == 0 || codes->seq->items.size() != n) invalid("MultiIndex", "its levels and codes don't match");
    Value* level_list = arena.list();
    Value* code_list = arena.list();
    Value* name_list = arena.list();
    std::size_t length = 0;
    for (std::size_t k = 0; k < n; ++k) {
        Value* level = levels->seq->items[k];
        // Also refuses a level that isn't an index. The size is the number of labels the codes of
        // this level may point to.
        std::size_t size = index_length(*level);
        Value* c = codes->seq->items[k];
        ColumnShape shape = column_shape(*c);
        if (!shape.one_dim || (array_element(*c) != Element::Int && array_element(*c) != Element::UInt))
            invalid("MultiIndex", "its codes are not integer arrays");
        // The first codes array sets the number of rows, and the later ones must match it.
        if (k == 0) length = shape.length;
        if (shape.length != length) invalid("MultiIndex", "its codes are of different lengths");
        // Must follow the shape and type tests above. Afterwards a code is either -1 or a valid
        // position in its level, so a level with 3 labels allows codes up to 2.
        check_codes("MultiIndex", *c, size);
        level_list->seq->items.push_back(level);
        code_list->seq->items.push_back(c);
    }
    for (std::size_t k = 0; k < n; ++k) {
        // A missing names list gives each level the name None. A list that is too short is padded
        // here for the moment, then refused by the count check after the loop: two levels with one
        // name fail.
        const Value* name = is_seq(names) && k < names->seq->items.size() ? names->seq->items[k] : nullptr;
        name_list->seq->items.push_back(label_value("MultiIndex", name, arena));
    }
    if (is_seq(names) && names->seq->items.size() != n) invalid("MultiIndex", "its names don't match its levels");
    return make(arena, "pandas", "MultiIndex", ObjectForm::PandasIndex, {level_list, code_list, name_list});
}

Value* build_new_index(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 2) refuse_call(callable, args);
    std::string_view cls = index_class(args[0]);
    // The message names the class when the pickle gave one; a value of another kind has no name to
    // print.
    if (cls.empty()) {
        std::string what = args[0]->kind == Kind::Global ? "'" + global_name(*args[0]) + "'" : "a value the pickle made";
        throw Error("pandas index class " + what + " is not rebuilt");
    }
    const Value* d = args[1];
    if (d->kind != Kind::Dict) refuse_call(callable, args);
    // Ranges and multi-indexes have their own keys and are split off first; the remaining classes
    // are built from a data entry.
    if (cls == "RangeIndex") return build_range_index(*d, arena);
    if (cls == "MultiIndex") return build_multi_index(*d, arena);
    return build_plain_index(cls, *d, arena);
}

Value* build_new_datetime_index(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 2 || index_class(args[0]) != "DatetimeIndex" || args[1]->kind != Kind::Dict)
        refuse_call(callable, args);
    const Value& d = keyword_dict("DatetimeIndex", args[1], {"data", "name", "tz", "freq"});
    const Value* data = dict_get(d, "data");
    if (!data || !is_a(*data, ObjectForm::PandasArray, "DatetimeArray"))
        invalid("DatetimeIndex", "its data is not a DatetimeArray");
    if (column_shape(*data).rows != 1) invalid("DatetimeIndex", "its data is not one-dimensional");
    // The index holds just the array and the name. Its zone and frequency are those of the
    // DatetimeArray, so the tz and freq entries are accepted without being read.
    return make(arena, "pandas", "DatetimeIndex", ObjectForm::PandasIndex,
                {const_cast<Value*>(data), label_value("DatetimeIndex", dict_get(d, "name"), arena)});
}

// --- arrays -------------------------------------------------------------------

constexpr std::string_view kBackedClasses[][2] = {
    {"pandas.core.arrays.categorical", "Categorical"},
    {"pandas.core.arrays.datetimes", "DatetimeArray"},
    {"pandas.core.arrays.timedeltas", "TimedeltaArray"},
    {"pandas.core.arrays.string_", "StringArray"},
};

// The arguments are the class, Cython's checksum and a state. The state has to be None here,
// because the contents arrive later through BUILD, which finds its way to build_backed by the
// ".__new__" name given to this placeholder.
Value* build_unpickle_backed(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Global || !is_small_int(args[1])) refuse_call(callable, args);
    std::string_view cls;
    for (const auto& c : kBackedClasses)
        if (args[0]->obj->module == c[0] && args[0]->obj->qualname == c[1]) cls = c[1];
    if (cls.empty()) throw Error("pandas array class '" + global_name(*args[0]) + "' is not rebuilt");
    bool known = false;
    for (std::int64_t sum : kBackedChecksums) known = known || args[1]->i == sum;
    // A checksum equal to one of the known ones is enough. A different one means the members were
    // laid out in another way, so the state that follows couldn't be read with confidence.
    if (!known) throw Error("pandas " + std::string(cls) + " pickle has a checksum that doesn't match its class");
    if (!is_none(args[2])) refuse_call(callable, args);
    return make(arena, "pandas.core.arrays", std::string(cls) + ".__new__", ObjectForm::PandasPart, {});
}

Value* build_new_object(Value& callable, const Args& args, CallForm form, Arena& arena) {
    // NEWOBJ makes an empty instance, so arguments are refused, and so is an ordinary call to the
    // class, whose constructor isn't reproduced here.
    if (form != CallForm::New || !args.empty()) refuse_call(callable, args);
    return make(arena, "pandas", callable.obj->qualname + ".__new__", ObjectForm::PandasPart, {});
}

// --- blocks and managers ------------------------------------------------------

// Column positions a block's placement names: a slice or an int array.
std::vector<std::int64_t> placement_of(const Value* p, std::size_t expected) {
    // The result has exactly expected positions. Whether they lie inside the frame or repeat is
    // left to frame_cells, which knows the number of columns; a list may still hold a negative
    // number at this point.
    std::vector<std::int64_t> out;
    if (p->kind == Kind::Object && p->obj->form == ObjectForm::Slice) {
        const auto& s = p->obj->args->seq->items;
        // A slice keeps start, stop and step in that order. Start and step may be None and default
        // to 0 and 1, but stop must be given, as the number of positions depends on it.
        std::int64_t start = int_arg("block", s[0], 0), step = int_arg("block", s[2], 1);
        if (!is_small_int(s[1]) || step <= 0) invalid("block", "its placement is not a plain slice");
        std::int64_t stop = s[1]->i;
        if (start < 0 || stop < start) invalid("block", "its placement is outside the frame");
        // Rounds up: slice(0, 5, 2) gives (5 + 2 - 1) / 2 = 3 positions, 0, 2 and 4. The sum is
        // unsigned because a large stop plus a large step can exceed int64.
        std::uint64_t count = (static_cast<std::uint64_t>(stop - start) + static_cast<std::uint64_t>(step) - 1) /
                              static_cast<std::uint64_t>(step);
        // Comes before the loop, so a slice that claims billions of positions is refused before
        // memory is spent on it.
        if (count != expected) invalid("block", "its placement doesn't match its values");
        for (std::uint64_t k = 0; k < count; ++k) out.push_back(start + static_cast<std::int64_t>(k) * step);
        return out;
    }
    if (p->kind == Kind::List || p->kind == Kind::Tuple) {
        if (p->seq->items.size() != expected) invalid("block", "its placement doesn't match its values");
        for (const Value* v : p->seq->items) {
            if (!is_small_int(v)) invalid("block", "its placement is not a list of positions");
            out.push_back(v->i);
        }
        return out;
    }
    if (p->kind == Kind::Object && p->obj->form == ObjectForm::NumpyArray) {
        ColumnShape shape = column_shape(*p);
        // Unsigned arrays are refused too, since int_at reads the elements as signed.
        if (!shape.one_dim || array_element(*p) != Element::Int) invalid("block", "its placement is not an int array");
        if (shape.length != expected) invalid("block", "its placement doesn't match its values");
        for (std::size_t k = 0; k < shape.length; ++k) out.push_back(int_at(*p, k));
        return out;
    }
    invalid("block", "its placement is not one the reader rebuilds");
}

Value* build_block(Value& callable, const Args& args, const Value* kwargs, Arena& arena) {
    // A copy, so that ndim can be appended while refuse_call still reports the arguments as the
    // pickle gave them.
    Args a = args;
    // new_block takes ndim as a keyword.
    if (a.size() == 2 && kwargs && kwargs->kind == Kind::Dict)
        if (const Value* nd = dict_get(*kwargs, "ndim")) a.push_back(const_cast<Value*>(nd));
    // In order: the values, the placement and the number of dimensions, which is 1 for a series
    // and 2 for a frame.
    if (a.size() != 3 || !is_small_int(a[2]) || (a[2]->i != 1 && a[2]->i != 2)) refuse_call(callable, args);
    ColumnShape shape = column_shape(*a[0]);
    if (!shape.column_data) invalid("block", "its values are not an array the reader rebuilds");
    // A one-dimensional block is placed along its whole length.
    std::size_t count = a[2]->i == 1 ? shape.length : shape.rows;
    // Two-dimensional values can't form a one-dimensional block. The reverse is allowed: a
    // one-dimensional array in a frame's block is a single column and needs one position, while
    // values of shape (3, 100) need three.
    if (a[2]->i == 1 && !shape.one_dim) invalid("block", "its values don't match its dimensions");
    std::vector<std::int64_t> places = placement_of(a[1], count);
    Value* list = arena.list();
    // Slices, lists and arrays all end as one list of integers, so block_of and frame_cells deal
    // with a single form of placement.
    for (std::int64_t p : places) list->seq->items.push_back(arena.integer(p));
    return make(arena, "pandas", "Block", ObjectForm::PandasPart, {a[0], list, a[2]});
}

// Borrows from the block part and owns nothing. The entries of places are small integers made by
// build_block, so their i can be read without another check.
struct BlockView {
    Value* values;
    const ArenaArray<Value*>* places;
};

BlockView block_of(const Value* b) {
    // A value that merely sits in the blocks list isn't enough; it must have come through
    // build_block, whose checks the code below relies on.
    if (!is_a(*b, ObjectForm::PandasPart, "Block")) invalid("BlockManager", "a block is not one the reader made");
    return {const_cast<Value*>(&pandas::field(*b, 0)), &pandas::field(*b, 1).seq->items};
}

// Checks that the blocks fill the frame exactly and returns its cells. The
// placements are counted before the cells are made, so a lying axis can't
// make a large allocation.
Value* frame_cells(const Value& blocks, std::size_t ncols, std::size_t nrows, Arena& arena) {
    std::size_t placed = 0;
    for (const Value* b : blocks.seq->items) placed += block_of(b).places->size();
    // Together with the checks in the loop this proves the frame complete: if there are as many
    // placements as columns, none outside the range and none repeated, then no cell is left null.
    if (placed != ncols) invalid("BlockManager", "its blocks don't hold one column per label");
    std::vector<Value*> cells(ncols, nullptr);
    for (const Value* b : blocks.seq->items) {
        BlockView view = block_of(b);
        ColumnShape shape = column_shape(*view.values);
        if (shape.length != nrows) invalid("BlockManager", "a block's length doesn't match the index");
        for (std::size_t k = 0; k < view.places->size(); ++k) {
            std::int64_t at = (*view.places)[k]->i;
            // The sign is tested first, because a negative position cast to unsigned would no
            // longer look negative.
            if (at < 0 || static_cast<std::uint64_t>(at) >= ncols)
                invalid("BlockManager", "a block is placed outside the frame");
            if (cells[static_cast<std::size_t>(at)]) invalid("BlockManager", "two blocks hold the same column");
            // A block with two rows placed at 0 and 3 fills cell 0 with (values, 0) and cell 3
            // with (values, 1). Both share the one array; a one-dimensional array has no row to
            // choose and gets None.
            Value* row = shape.one_dim ? arena.none() : arena.integer(static_cast<std::int64_t>(k));
            cells[static_cast<std::size_t>(at)] = arena.tuple({view.values, row});
        }
    }
    return arena.list(std::move(cells));
}

Value* build_block_manager(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 2) refuse_call(callable, args);
    const Value* blocks = args[0];
    const Value* axes = args[1];
    auto is_seq = [](const Value* v) { return v->kind == Kind::List || v->kind == Kind::Tuple; };
    if (!is_seq(blocks) || !is_seq(axes)) refuse_call(callable, args);
    if (axes->seq->items.size() == 1 && blocks->seq->items.size() == 1) {
        // A one-dimensional manager named by its base class.
        return make(arena, "pandas", "SingleBlockManager", ObjectForm::PandasPart,
                    {axes->seq->items[0], block_of(blocks->seq->items[0]).values});
    }
    if (axes->seq->items.size() != 2) invalid("BlockManager", "it doesn't have two axes");
    // A frame's manager lists the columns first and the index second, matching blocks whose rows
    // are columns.
    Value* columns = axes->seq->items[0];
    Value* index = axes->seq->items[1];
    std::size_t ncols = index_length(*columns), nrows = index_length(*index);
    // These arguments are in the order a DataFrame uses, so build_frame can copy them as they are.
    return make(arena, "pandas", "BlockManager", ObjectForm::PandasPart,
                {columns, index, frame_cells(*blocks, ncols, nrows, arena)});
}

Value* single_manager(const Value* index, Value* values, Arena& arena) {
    ColumnShape shape = column_shape(*values);
    // Two dimensions are accepted when there is a single row, which is still one column.
    if (!shape.column_data || (!shape.one_dim && shape.rows != 1)) invalid("SingleBlockManager", "its values are not one column");
    if (shape.length != index_length(*index)) invalid("SingleBlockManager", "its values don't match its index");
    // One row of a two-dimensional array is stored as (values, 0), the same pair a frame uses for
    // a cell; a one-dimensional array is stored bare. Readers of a series have to handle both.
    if (!shape.one_dim) values = arena.tuple({values, arena.integer(0)});
    return make(arena, "pandas", "SingleBlockManager", ObjectForm::PandasPart, {const_cast<Value*>(index), values});
}

Value* build_single_manager(Value& callable, const Args& args, CallForm form, Arena& arena) {
    // The manager can be made empty and filled by BUILD, or made in one call from a block and an
    // axis.
    if (form == CallForm::New) {
        if (!args.empty()) refuse_call(callable, args);
        return make(arena, "pandas", "SingleBlockManager.__new__", ObjectForm::PandasPart, {});
    }
    if (args.size() != 2) refuse_call(callable, args);
    // The call gives the block first and the axis second; the finished part holds the index first.
    return single_manager(args[1], block_of(args[0]).values, arena);
}

// SingleBlockManager's state: (axes, block values, block items, extra), of
// which pandas reads the extra {'0.14.1': {'axes': ..., 'blocks': ...}}.
void build_single_manager_state(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Tuple || state->seq->items.size() != 4)
        invalid("SingleBlockManager", "its state is not of the form pandas writes");
    const Value* extra = state->seq->items[3];
    // Testing the kind first keeps dict_get from being used on something that isn't a dict; the
    // other three items of the state aren't used beyond their count.
    const Value* v = extra->kind == Kind::Dict ? dict_get(*extra, "0.14.1") : nullptr;
    if (!v || v->kind != Kind::Dict) invalid("SingleBlockManager", "its state is not of the form pandas writes");
    const Value* axes = dict_get(*v, "axes");
    const Value* blocks = dict_get(*v, "blocks");
    if (!axes || axes->kind != Kind::List || axes->seq->items.size() != 1 || !blocks || blocks->kind != Kind::List ||
        blocks->seq->items.size() != 1 || blocks->seq->items[0]->kind != Kind::Dict)
        invalid("SingleBlockManager", "it doesn't hold one axis and one block");
    const Value& block = keyword_dict("SingleBlockManager", blocks->seq->items[0], {"values", "mgr_locs"});
    const Value* values = dict_get(block, "values");
    const Value* locs = dict_get(block, "mgr_locs");
    if (!values || !locs) invalid("SingleBlockManager", "its block has no values");
    // Called for its checks alone: a series has one column, so the positions are dropped once
    // there is known to be one for each value.
    placement_of(locs, column_shape(*values).length);
    Value* made = single_manager(axes->seq->items[0], const_cast<Value*>(values), arena);
    // The checked manager is a new Object, but the memo refers to target, so its arguments are
    // copied over into target.
    const auto& fields = made->obj->args->seq->items;
    become(target, "SingleBlockManager", ObjectForm::PandasPart, Args(fields.begin(), fields.end()), arena);
}

// --- BUILD of the classes made by NEWOBJ -------------------------------------

void check_frame_state(std::string_view cls, const Value& d) {
    // Frames and series share this list. The manager is read from it, and the name for a series;
    // the other entries are accepted and left out of the rebuilt value.
    keyword_dict(cls, &d, {"_mgr", "_typ", "_metadata", "attrs", "_flags", "name", "_item_cache", "_attrs"});
}

void build_frame(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Dict) invalid("DataFrame", "its state is not a dict");
    check_frame_state("DataFrame", *state);
    const Value* mgr = dict_get(*state, "_mgr");
    // Matches the finished name, so a manager that holds a single column, or a value of another
    // kind, can't become a frame.
    if (!mgr || !is_a(*mgr, ObjectForm::PandasPart, "BlockManager")) invalid("DataFrame", "it has no block manager");
    const auto& fields = mgr->obj->args->seq->items;
    become(target, "DataFrame", ObjectForm::PandasFrame, Args(fields.begin(), fields.end()), arena);
}

void build_series(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Dict) invalid("Series", "its state is not a dict");
    check_frame_state("Series", *state);
    const Value* mgr = dict_get(*state, "_mgr");
    // The comparison is exact: a manager still named "SingleBlockManager.__new__" hasn't received
    // its state, has no arguments to copy and is refused.
    if (!mgr || !is_a(*mgr, ObjectForm::PandasPart, "SingleBlockManager")) invalid("Series", "it has no block manager");
    Value* name = label_value("Series", dict_get(*state, "name"), arena);
    const auto& m = mgr->obj->args->seq->items;
    // The manager holds the index and the values; the name comes from the series' own state.
    become(target, "Series", ObjectForm::PandasSeries, {m[0], m[1], name}, arena);
}

void build_masked(Value& target, std::string_view cls, const Value* state, Arena& arena) {
    const Value& d = keyword_dict(cls, state, {"_data", "_mask", "_cache", "_dtype"});
    const Value* dtype = dict_get(d, "_dtype");
    // A BooleanDtype has no state to rebuild, so it keeps its placeholder name, and that is the
    // name to look for. The entry may also be absent.
    if (dtype && !is_a(*dtype, ObjectForm::PandasPart, "BooleanDtype.__new__"))
        invalid(cls, "its dtype is not one the reader rebuilds");
    const Value* data = dict_get(d, "_data");
    const Value* mask = dict_get(d, "_mask");
    if (!data || !mask) invalid(cls, "it has no data or mask");
    ColumnShape ds = column_shape(*data), ms = column_shape(*mask);
    // A numpy bool array is required as the mask, with one flag per value, so the two can be read
    // side by side at the same position.
    if (!ds.one_dim || !ms.one_dim || ds.length != ms.length || array_element(*mask) != Element::Bool)
        invalid(cls, "its data and mask don't match");
    Element e = array_element(*data);
    // The data must suit the class: signed or unsigned integers for IntegerArray, floats for
    // FloatingArray, and bools for the remaining one, BooleanArray.
    bool fits = cls == "IntegerArray"    ? (e == Element::Int || e == Element::UInt)
                : cls == "FloatingArray" ? e == Element::Float
                                         : e == Element::Bool;
    if (!fits) invalid(cls, "its data is not of its kind");
    become(target, cls, ObjectForm::PandasArray, {const_cast<Value*>(data), const_cast<Value*>(mask)}, arena);
}

void build_categorical_dtype(Value& target, const Value* state, Arena& arena) {
    const Value& d = keyword_dict("CategoricalDtype", state, {"categories", "ordered", "_categories", "_ordered"});
    const Value* cats = dict_get(d, "categories");
    // Both entries may be spelled with or without the underscore; the plain spelling wins.
    if (!cats) cats = dict_get(d, "_categories");
    const Value* ordered = dict_get(d, "ordered");
    if (!ordered) ordered = dict_get(d, "_ordered");
    // An index is needed because build_backed takes its length as the limit for the codes.
    if (!cats || !(cats->kind == Kind::Object && cats->obj->form == ObjectForm::PandasIndex))
        invalid("CategoricalDtype", "its categories are not an index");
    // An absent flag and None both count as unordered, so the finished dtype holds a real bool.
    bool is_ordered = ordered && ordered->kind == Kind::Bool && ordered->b;
    if (ordered && ordered->kind != Kind::Bool && ordered->kind != Kind::None)
        invalid("CategoricalDtype", "its ordered flag is not a bool");
    become(target, "CategoricalDtype", ObjectForm::PandasPart,
           {const_cast<Value*>(cats), arena.boolean(is_ordered)}, arena);
}

void build_tz_dtype(Value& target, const Value* state, Arena& arena) {
    const Value& d = keyword_dict("DatetimeTZDtype", state, {"unit", "tz"});
    const Value* unit = dict_get(d, "unit");
    if (unit && !(unit->kind == Kind::Str && unit->str() == "ns")) invalid("DatetimeTZDtype", "its unit is not ns");
    Value* tz = zone_value("DatetimeTZDtype", const_cast<Value*>(dict_get(d, "tz")), arena);
    // A Timestamp may go without a zone, but this dtype exists to carry one. Refusing None here
    // means that None in a DatetimeArray stands for dates without a zone.
    if (tz->kind == Kind::None) invalid("DatetimeTZDtype", "it has no time zone");
    become(target, "DatetimeTZDtype", ObjectForm::PandasPart, {tz}, arena);
}

// NDArrayBacked.__setstate__: (dtype, ndarray, attributes) in either of
// the first two orders, or a dict of _ndarray, _dtype and attributes.
void build_backed(Value& target, std::string_view cls, const Value* state, Arena& arena) {
    const Value* values = nullptr;
    const Value* dtype = nullptr;
    const Value* attrs = nullptr;
    if (state && state->kind == Kind::Tuple && state->seq->items.size() == 3) {
        const auto& s = state->seq->items;
        // The array can come first or second in the tuple, so the kind of the first item settles
        // which is which. If neither is an array, the check on values below refuses the state.
        bool first_is_array = s[0]->kind == Kind::Object && s[0]->obj->form == ObjectForm::NumpyArray;
        values = first_is_array ? s[0] : s[1];
        dtype = first_is_array ? s[1] : s[0];
        attrs = s[2];
    } else if (state && state->kind == Kind::Dict) {
        keyword_dict(cls, state, {"_ndarray", "_data", "_dtype", "_freq", "_cache", "_reso", "_tz"});
        values = dict_get(*state, "_ndarray");
        if (!values) values = dict_get(*state, "_data");
        dtype = dict_get(*state, "_dtype");
        // In the dict form the attributes sit beside the array, so the same dict serves for both
        // and _freq is found in either form.
        attrs = state;
    }
    if (!values || !dtype || !attrs || attrs->kind != Kind::Dict) invalid(cls, "its state is not of the form pandas writes");
    if (values->kind != Kind::Object || values->obj->form != ObjectForm::NumpyArray) invalid(cls, "its values are not an array");
    keyword_dict(cls, attrs, {"_ndarray", "_data", "_dtype", "_freq", "_cache", "_reso", "_tz"});
    ColumnShape shape = column_shape(*values);
    Element e = array_element(*values);
    Value* v = const_cast<Value*>(values);
    if (cls == "Categorical") {
        // A dtype that hasn't received its state still has the ".__new__" name and fails here,
        // before its arguments are read.
        if (!is_a(*dtype, ObjectForm::PandasPart, "CategoricalDtype")) invalid(cls, "its dtype is not categorical");
        if (!shape.one_dim || (e != Element::Int && e != Element::UInt)) invalid(cls, "its codes are not integers");
        const Value& cats = pandas::field(*dtype, 0);
        // Needs the checks above, since the codes must be integers in one dimension. After it, a
        // code is -1 or the position of an existing category.
        check_codes("Categorical", *v, index_length(cats));
        // The dtype is unpacked into the array: codes, categories and the ordered flag. The dtype
        // Object isn't needed to read a cell.
        become(target, cls, ObjectForm::PandasArray, {v, const_cast<Value*>(&cats), const_cast<Value*>(&pandas::field(*dtype, 1))},
               arena);
        return;
    }
    if (cls == "StringArray") {
        if (!shape.one_dim || e != Element::Object) invalid(cls, "its values are not an object array");
        if (!is_a(*dtype, ObjectForm::PandasPart, "StringDtype")) invalid(cls, "its dtype is not a string dtype");
        // Looks at each element, because an object array can hold values of different kinds.
        check_strings(*v);
        become(target, cls, ObjectForm::PandasArray, {v}, arena);
        return;
    }
    // Categorical and string arrays have returned by now; just the two time arrays have a
    // frequency.
    Value* freq = freq_value(cls, dict_get(*attrs, "_freq"), arena);
    if (cls == "TimedeltaArray") {
        // Element::Timedelta implies a unit of one nanosecond, so other units are refused here
        // rather than shown at the wrong scale.
        if (e != Element::Timedelta) invalid(cls, "its values are not timedelta64[ns]");
        become(target, cls, ObjectForm::PandasArray, {v, freq}, arena);
        return;
    }
    if (e != Element::Datetime) invalid(cls, "its values are not datetime64[ns]");
    Value* tz = arena.none();
    // The zone comes from the dtype. A plain numpy dtype means no zone, and another kind of dtype
    // is refused. The values may have two dimensions here, as they do when they are rows of a
    // frame's block.
    if (is_a(*dtype, ObjectForm::PandasPart, "DatetimeTZDtype"))
        tz = const_cast<Value*>(&pandas::field(*dtype, 0));
    else if (!(dtype->kind == Kind::Object && dtype->obj->form == ObjectForm::NumpyDtype))
        invalid(cls, "its dtype is not a datetime dtype");
    become(target, cls, ObjectForm::PandasArray, {v, tz, freq}, arena);
}

}  // namespace

const PandasCall* find_pandas_call(std::string_view module, std::string_view name) {
    // Module and name must both match exactly. The pointer leads into the static table and stays
    // valid; null means the name isn't one of pandas' calls handled here.
    for (const PandasName& n : kNames)
        if (n.module == module && n.name == name) return &n.call;
    // Static because its address is returned. The offsets share this one value, so
    // build_pandas_value looks up the particular offset again by name.
    static constexpr PandasCall kOffset = PandasCall::Offset;
    if (module == "pandas._libs.tslibs.offsets")
        for (const OffsetName& o : kOffsets)
            if (o.name == name) return &kOffset;
    return nullptr;
}

Value* build_pandas_value(Value& callable, PandasCall call, const std::vector<Value*>& args, const Value* kwargs,
                          CallForm form, Arena& arena) {
    // An empty keyword dict counts as none. Real keywords are let through for blocks alone, where
    // build_block looks for ndim; elsewhere they are refused instead of being ignored.
    bool has_kwargs = kwargs && !(kwargs->kind == Kind::Dict && kwargs->dict->entries.empty());
    if (has_kwargs && call != PandasCall::UnpickleBlock)
        throw Error("keyword arguments to " + global_name(callable) + " are not rebuilt");
    switch (call) {
    case PandasCall::UnpickleBlock: return build_block(callable, args, kwargs, arena);
    case PandasCall::BlockManager: return build_block_manager(callable, args, arena);
    case PandasCall::SingleBlockManager: return build_single_manager(callable, args, form, arena);
    case PandasCall::NewIndex: return build_new_index(callable, args, arena);
    case PandasCall::NewDatetimeIndex: return build_new_datetime_index(callable, args, arena);
    case PandasCall::UnpickleBacked: return build_unpickle_backed(callable, args, arena);
    case PandasCall::UnpickleTimestamp: return build_timestamp(callable, args, arena);
    case PandasCall::UnpickleTimedelta: return build_timedelta(callable, args, arena);
    case PandasCall::PytzZone: return pandas_zones::pytz_zone(callable, args, arena);
    case PandasCall::PytzFixed: return pandas_zones::pytz_fixed_offset(callable, args, arena);
    case PandasCall::PytzUtc:
        if (!args.empty()) refuse_call(callable, args);
        return pandas_zones::named_zone("UTC", arena);
    case PandasCall::ZoneInfo:
        if (args.size() != 2 || args[0]->kind != Kind::Str) refuse_call(callable, args);
        return pandas_zones::named_zone(args[0]->str(), arena);
    case PandasCall::Offset:
        // The table entry supplies the code and the name that decides how the anchor is checked.
        // Without a match, control leaves the switch and the call is refused.
        for (const OffsetName& o : kOffsets)
            if (o.name == callable.obj->qualname) return build_offset(callable, o, args, arena);
        break;
    case PandasCall::NewObject: return build_new_object(callable, args, form, arena);
    }
    refuse_call(callable, args);
}

void pandas_build(Value& target, Value* state, Arena& arena) {
    // A copy, not a reference: become overwrites the Object's name while base still points into
    // this string and is used for the new name and for error messages.
    const std::string cls = target.obj->qualname;
    if (target.obj->form == ObjectForm::PandasPart && cls.ends_with(".__new__")) {
        // The suffix ".__new__" has 8 characters, so "Series.__new__" with 14 leaves the 6 of
        // "Series".
        std::string_view base = std::string_view(cls).substr(0, cls.size() - 8);
        if (base == "DataFrame") return build_frame(target, state, arena);
        if (base == "Series") return build_series(target, state, arena);
        if (base == "SingleBlockManager") return build_single_manager_state(target, state, arena);
        if (base == "IntegerArray" || base == "FloatingArray" || base == "BooleanArray")
            return build_masked(target, base, state, arena);
        if (base == "CategoricalDtype") return build_categorical_dtype(target, state, arena);
        if (base == "DatetimeTZDtype") return build_tz_dtype(target, state, arena);
        if (base == "StringDtype") {
            const Value& d = keyword_dict("StringDtype", state, {"storage"});
            const Value* storage = dict_get(d, "storage");
            // An absent storage is taken as python. StringArray later demands an object array,
            // which is how that storage keeps its text.
            if (storage && !(storage->kind == Kind::Str && storage->str() == "python"))
                invalid("StringDtype", "only the python storage is rebuilt");
            // The dtype has no arguments; its finished name is what build_backed checks for.
            become(target, "StringDtype", ObjectForm::PandasPart, {}, arena);
            return;
        }
        // Matches by class name alone, since the module was checked when the placeholder was made.
        for (const auto& c : kBackedClasses)
            if (base == c[1]) return build_backed(target, base, state, arena);
    }
    // An empty state changes nothing, so a finished value passes through. A BooleanDtype
    // placeholder also ends up here and keeps the name that build_masked expects.
    if (!state || state->kind == Kind::None || is_empty_dict(state)) return;
    throw Error("BUILD gives pandas " + cls + " a state, which is not rebuilt");
}

}  // namespace lumeridge::core::pickle_names
