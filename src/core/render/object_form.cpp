/*
 * Turns objects and names into the pieces that the one-line writer and the broken panel layout
 * share. describe_object picks a printed name and a break style and, for values written as a call,
 * flattens arguments, items and state into one list of fields. The pprint containers get no
 * fields: their writers read the items from the object and take details from factory_repr,
 * most_common and deque_maxlen. Fields only borrow, keywords as views and values as pointers, so a
 * layout must not outlive the Value it describes.
 */
#include "core/render/object_form.h"

#include <algorithm>

#include "core/error.h"
#include "core/literal/pattern_notation.h"
#include "core/pickle/ascii_identifier.h"
#include "core/render/unicode.h"
#include "core/shown_text.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::render {

namespace {

// An empty dict passes, so an empty state dict adds no field at all rather than an empty
// __dict__=.
bool keys_are_names(const Value& d) {
    for (const DictEntry& e : d.dict->entries)
        if (e.key->kind != Kind::Str || !is_ascii_identifier(e.key->str())) return false;
    return true;
}

void add_keyword_fields(std::vector<Field>& fields, const Value& d) {
    for (const DictEntry& e : d.dict->entries) fields.push_back({e.key->str(), e.value});
}

// BUILD's (dict, slots) pair, each part a dict or None.
bool is_slots_pair(const Value& state) {
    // (None, None) passes as well and then adds no fields; a tuple of any other length is left to
    // __state__=.
    if (state.kind != Kind::Tuple || state.seq->items.size() != 2) return false;
    for (const Value* part : state.seq->items)
        if (part->kind != Kind::None && part->kind != Kind::Dict) return false;
    return true;
}

// A state {'x': 1} gives x=1, and the pair (None, {'y': 2}) gives y=2. A dict with the key 'a b'
// can't be written as keywords, so it stays whole under __dict__=.
void add_state_fields(std::vector<Field>& fields, const Value& state) {
    if (state.kind == Kind::Dict) {
        if (keys_are_names(state))
            add_keyword_fields(fields, state);
        else
            fields.push_back({"__dict__", &state});
        return;
    }
    if (is_slots_pair(state)) {
        // Both parts are checked before either is added, so that a bad key in the second can't
        // leave the first one's fields in the list beside __state__=.
        bool names = true;
        for (const Value* part : state.seq->items) names = names && (part->kind == Kind::None || keys_are_names(*part));
        if (names) {
            for (const Value* part : state.seq->items)
                if (part->kind == Kind::Dict) add_keyword_fields(fields, *part);
            return;
        }
    }
    // Pairs whose dicts have keys that aren't names end here too, shown as the whole tuple.
    fields.push_back({"__state__", &state});
}

// Positional arguments go in first; describe_object counts on that when it cuts the list back to
// them.
void add_call_fields(std::vector<Field>& fields, const ObjectData& o) {
    if (o.args)
        for (const Value* a : o.args->seq->items) fields.push_back({{}, a});
    if (o.kwargs) add_keyword_fields(fields, *o.kwargs);
}

// Forms without a case give an empty name. Instance and Path are among them, and describe_object
// names those two itself.
const char* library_name(ObjectForm form) {
    switch (form) {
    case ObjectForm::OrderedDict: return "OrderedDict";
    case ObjectForm::DefaultDict: return "defaultdict";
    case ObjectForm::Counter: return "Counter";
    case ObjectForm::Deque: return "deque";
    case ObjectForm::Date: return "datetime.date";
    case ObjectForm::Time: return "datetime.time";
    case ObjectForm::DateTime: return "datetime.datetime";
    case ObjectForm::TimeDelta: return "datetime.timedelta";
    case ObjectForm::TimeZone: return "datetime.timezone";
    case ObjectForm::ZoneInfo: return "zoneinfo.ZoneInfo";
    case ObjectForm::Decimal: return "Decimal";
    case ObjectForm::Uuid: return "UUID";
    case ObjectForm::Range: return "range";
    case ObjectForm::Slice: return "slice";
    case ObjectForm::Fraction: return "Fraction";
    case ObjectForm::Partial: return "functools.partial";
    case ObjectForm::NumpyDtype: return "dtype";
    case ObjectForm::NumpyArray: return "array";
    case ObjectForm::NumpyScalar: return "np.generic";
    case ObjectForm::TorchStorage: return "TypedStorage";
    case ObjectForm::TorchTensor: return "tensor";
    case ObjectForm::TorchParameter: return "Parameter";
    case ObjectForm::Instance:
    default: break;
    }
    return "";
}

}  // namespace

namespace {

// Python's repr of text that may not be valid UTF-8: a byte that starts no
// sequence is written \xNN, as if it were the code point of that number.
std::string text_repr(std::string_view text) {
    static const char* kHex = "0123456789abcdef";
    const bool has_single = text.find('\'') != std::string_view::npos;
    // Double quotes are used only for text with a single quote and no double one: it's becomes
    // "it's". With both kinds present the quote stays single.
    const char quote = has_single && text.find('"') == std::string_view::npos ? '"' : '\'';
    std::string out(1, quote);
    auto escape = [&](char32_t c) {
        int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
        out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
        for (int k = digits - 1; k >= 0; --k) out.push_back(kHex[(c >> (4 * k)) & 15]);
    };
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        std::size_t len = utf8_sequence_at(text, at, c);
        if (len == 0) {
            // The cast stops a byte such as 0xFF from being sign-extended where char is signed,
            // which would give a \U escape instead of \xff. Moving on by one byte lets a valid
            // sequence right after it be read normally.
            escape(static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        // A quote is escaped only when the text holds both kinds, since otherwise the chosen one
        // doesn't occur in it.
        if (c == '\\' || c == static_cast<char32_t>(quote)) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x80 ? c < 0x20 || c == 0x7F : !is_printable(c)) {
            escape(c);
        } else {
            out.append(text, at, len);
        }
        at += len;
    }
    out.push_back(quote);
    return out;
}

}  // namespace

// part_start is true at the beginning and after each dot, so a dot or a digit met then fails:
// ".a", "a..b" and "a.1b" are all refused.
bool is_dotted_name(std::string_view text) {
    bool part_start = true;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        std::size_t len = utf8_sequence_at(text, at, c);
        if (len == 0) return false;
        if (c == '.') {
            if (part_start) return false;
            part_start = true;
        } else {
            // A code point beyond ASCII must pass both tests, being printable and not a control,
            // because names accepted here are shown raw.
            bool name_char = c < 0x80 ? is_ascii_name_char(c) : is_printable(c) && !has_controls(text.substr(at, len));
            if (!name_char || (part_start && c >= '0' && c <= '9')) return false;
            part_start = false;
        }
        at += len;
    }
    // Still true for empty text and after a trailing dot, neither of which is a name.
    return !part_start;
}

std::string global_name(const Value& g) {
    // Names read back from their shown text may have no module part, and
    // the angle forms, `...` and a pattern's flag union or cut repr are read
    // back as such names.
    const ObjectData& o = *g.obj;
    std::string name = o.module.empty() ? o.qualname : o.module + "." + o.qualname;
    // Only a name without a module may keep its angle form. With module m, the qualname <lambda>
    // goes on to shown_name and comes out as <name 'm.<lambda>'>.
    const bool angle = o.module.empty() && ((name.size() > 2 && name.front() == '<' && name.back() == '>') ||
                                            name == "..." || literal::is_pattern_notation(name));
    // Even a permitted angle form is quoted when it holds control characters.
    if (angle && !has_controls(name)) return name;
    return shown_name(name);
}

std::string shown_name(std::string_view name) {
    if (is_dotted_name(name)) return std::string(name);
    return "<name " + text_repr(name) + ">";
}

// Instance returns early with its own name and fields; the other forms break out of the switch to
// share the naming at the end.
ObjectLayout describe_object(const Value& v) {
    const ObjectData& o = *v.obj;
    ObjectLayout form;
    switch (o.form) {
    case ObjectForm::Instance:
        form.name = global_name(v);
        form.style = BreakStyle::Fields;
        add_call_fields(form.fields, o);
        if (o.kwargs && !keys_are_names(*o.kwargs)) {
            // Drops the keyword fields just added when some key isn't a name, and shows the dict
            // whole instead. With two arguments and three keywords the list goes from five fields
            // to two, then to three with __kwargs__.
            form.fields.resize(o.args ? o.args->seq->items.size() : 0);
            form.fields.push_back({"__kwargs__", o.kwargs});
        }
        if (o.list_items) form.fields.push_back({{}, o.list_items});
        if (o.dict_items) form.fields.push_back({{}, o.dict_items});
        if (o.state) add_state_fields(form.fields, *o.state);
        return form;
    // These four styles leave fields empty, so a writer must handle each style itself and not fall
    // through to the field list.
    case ObjectForm::OrderedDict: form.style = BreakStyle::OrderedDict; break;
    case ObjectForm::DefaultDict: form.style = BreakStyle::DefaultDict; break;
    case ObjectForm::Counter: form.style = BreakStyle::Counter; break;
    case ObjectForm::Deque: form.style = BreakStyle::Deque; break;
    case ObjectForm::NumpyDtype:
    case ObjectForm::NumpyArray:
    case ObjectForm::NumpyScalar:
    case ObjectForm::PandasFrame:
    case ObjectForm::PandasSeries:
    case ObjectForm::PandasIndex:
    case ObjectForm::PandasArray:
    case ObjectForm::PandasScalar:
    case ObjectForm::PandasPart:
    case ObjectForm::TorchStorage:
    case ObjectForm::TorchTensor:
    case ObjectForm::TorchParameter:
        // Written whole by numpy_repr.h, pandas_repr.h and torch_repr.h, never broken as
        // pprint breaks.
        form.style = BreakStyle::Never;
        break;
    // The remaining library values are written as a plain call with their arguments and stay on
    // one line.
    default:
        form.style = BreakStyle::Never;
        add_call_fields(form.fields, o);
        break;
    }
    // A path's repr names its class alone: PosixPath('/tmp').
    form.name = o.form == ObjectForm::Path ? o.qualname : library_name(o.form);
    return form;
}

// Anything but a Global prints as None. The module is left out, so a factory with the qualname int
// gives <class 'int'>.
std::string factory_repr(const Value& factory) {
    if (factory.kind == Kind::Global)
        return is_dotted_name(factory.obj->qualname) ? "<class '" + factory.obj->qualname + "'>"
                                                     : "<class " + text_repr(factory.obj->qualname) + ">";
    return "None";
}

std::vector<const DictEntry*> most_common(const DictData& counts) {
    std::vector<const DictEntry*> order;
    order.reserve(counts.entries.size());
    for (const DictEntry& e : counts.entries) order.push_back(&e);
    try {
        // The comparer gets a work limit based on the number of entries.
        Comparer compare(sort_work_limit(order.size()));
        // Comparing b with a sorts downwards, and the stable sort keeps ties in place: a, b, c
        // with counts 1, 3, 3 come out as b, c, a.
        std::stable_sort(order.begin(), order.end(),
                         [&](const DictEntry* a, const DictEntry* b) { return compare.less(*b->value, *a->value); });
    } catch (const Error&) {
        // Counts that Python can't order: Counter's repr falls back to the
        // order they were added in.
        order.clear();
        // The list is rebuilt because a sort cut short by an exception leaves its elements in no
        // dependable order.
        for (const DictEntry& e : counts.entries) order.push_back(&e);
    }
    return order;
}

// Takes the first keyword entry by position, without looking at its key. Missing or empty keywords
// both mean no limit.
const Value* deque_maxlen(const Value& v) {
    const Value* kw = v.obj->kwargs;
    return kw && !kw->dict->entries.empty() ? kw->dict->entries[0].value : nullptr;
}

}  // namespace lumeridge::core::render
