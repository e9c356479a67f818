#include "core/render/object_form.h"

#include <algorithm>

#include "core/error.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::render {

namespace {

bool is_name(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool keys_are_names(const Value& d) {
    for (const DictEntry& e : d.dict->entries)
        if (e.key->kind != Kind::Str || !is_name(e.key->str())) return false;
    return true;
}

void add_keyword_fields(std::vector<Field>& fields, const Value& d) {
    for (const DictEntry& e : d.dict->entries) fields.push_back({e.key->str(), e.value});
}

// BUILD's (dict, slots) pair, each part a dict or None.
bool is_slots_pair(const Value& state) {
    if (state.kind != Kind::Tuple || state.seq->items.size() != 2) return false;
    for (const Value* part : state.seq->items)
        if (part->kind != Kind::None && part->kind != Kind::Dict) return false;
    return true;
}

void add_state_fields(std::vector<Field>& fields, const Value& state) {
    if (state.kind == Kind::Dict) {
        if (keys_are_names(state))
            add_keyword_fields(fields, state);
        else
            fields.push_back({"__dict__", &state});
        return;
    }
    if (is_slots_pair(state)) {
        bool names = true;
        for (const Value* part : state.seq->items) names = names && (part->kind == Kind::None || keys_are_names(*part));
        if (names) {
            for (const Value* part : state.seq->items)
                if (part->kind == Kind::Dict) add_keyword_fields(fields, *part);
            return;
        }
    }
    fields.push_back({"__state__", &state});
}

void add_call_fields(std::vector<Field>& fields, const ObjectData& o) {
    if (o.args)
        for (const Value* a : o.args->seq->items) fields.push_back({{}, a});
    if (o.kwargs) add_keyword_fields(fields, *o.kwargs);
}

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
    case ObjectForm::Decimal: return "Decimal";
    case ObjectForm::Uuid: return "UUID";
    case ObjectForm::Range: return "range";
    case ObjectForm::Slice: return "slice";
    case ObjectForm::NumpyDtype: return "dtype";
    case ObjectForm::NumpyArray: return "array";
    case ObjectForm::NumpyScalar: return "np.generic";
    case ObjectForm::Instance: break;
    }
    return "";
}

}  // namespace

std::string global_name(const Value& g) {
    // Names read back from their shown text may have no module part.
    return g.obj->module.empty() ? g.obj->qualname : g.obj->module + "." + g.obj->qualname;
}

ObjectLayout describe_object(const Value& v) {
    const ObjectData& o = *v.obj;
    ObjectLayout form;
    switch (o.form) {
    case ObjectForm::Instance:
        form.name = global_name(v);
        form.style = BreakStyle::Fields;
        add_call_fields(form.fields, o);
        if (o.kwargs && !keys_are_names(*o.kwargs)) {
            form.fields.resize(o.args ? o.args->seq->items.size() : 0);
            form.fields.push_back({"__kwargs__", o.kwargs});
        }
        if (o.list_items) form.fields.push_back({{}, o.list_items});
        if (o.dict_items) form.fields.push_back({{}, o.dict_items});
        if (o.state) add_state_fields(form.fields, *o.state);
        return form;
    case ObjectForm::OrderedDict: form.style = BreakStyle::OrderedDict; break;
    case ObjectForm::DefaultDict: form.style = BreakStyle::DefaultDict; break;
    case ObjectForm::Counter: form.style = BreakStyle::Counter; break;
    case ObjectForm::Deque: form.style = BreakStyle::Deque; break;
    case ObjectForm::NumpyDtype:
    case ObjectForm::NumpyArray:
    case ObjectForm::NumpyScalar:
        // Written whole by numpy_repr.h, never broken as pprint breaks.
        form.style = BreakStyle::Never;
        break;
    default:
        form.style = BreakStyle::Never;
        add_call_fields(form.fields, o);
        break;
    }
    form.name = library_name(o.form);
    return form;
}

std::string factory_repr(const Value& factory) {
    if (factory.kind == Kind::Global) return "<class '" + factory.obj->qualname + "'>";
    return "None";
}

std::vector<const DictEntry*> most_common(const DictData& counts) {
    std::vector<const DictEntry*> order;
    order.reserve(counts.entries.size());
    for (const DictEntry& e : counts.entries) order.push_back(&e);
    try {
        Comparer compare(sort_work_limit(order.size()));
        std::stable_sort(order.begin(), order.end(),
                         [&](const DictEntry* a, const DictEntry* b) { return compare.less(*b->value, *a->value); });
    } catch (const Error&) {
        // Counts that Python can't order: Counter's repr falls back to the
        // order they were added in.
        order.clear();
        for (const DictEntry& e : counts.entries) order.push_back(&e);
    }
    return order;
}

const Value* deque_maxlen(const Value& v) {
    const Value* kw = v.obj->kwargs;
    return kw && !kw->dict->entries.empty() ? kw->dict->entries[0].value : nullptr;
}

}  // namespace lumeridge::core::render
