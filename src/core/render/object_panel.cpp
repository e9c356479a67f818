#include "core/render/object_panel.h"

#include "core/render/object_form.h"
#include "core/render/order.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {

namespace {

long width_of(std::string_view utf8) { return static_cast<long>(count_code_points(utf8.data(), utf8.size())); }

void newline(std::string& out, long indent) {
    out += ",\n";
    out.append(static_cast<std::size_t>(indent), ' ');
}

bool is_empty(const Value* items) {
    if (!items) return true;
    return items->kind == Kind::Dict ? items->dict->entries.empty() : items->seq->items.empty();
}

// pprint's dataclass layout: the fields one per line after "name(". As
// pprint does, the last field is laid out without room for the closing
// parenthesis, and a field that is one of the objects being broken around
// it is written as "...".
void fields(const ObjectLayout& form, PanelSteps& s, long indent, long allowance, int depth) {
    std::string& out = s.out();
    out += form.name;
    out += '(';
    indent += width_of(form.name) + 1;
    for (std::size_t k = 0; k < form.fields.size(); ++k) {
        const Field& f = form.fields[k];
        bool last = k + 1 == form.fields.size();
        long at = indent;
        if (!f.keyword.empty()) {
            out += f.keyword;
            out += '=';
            at += width_of(f.keyword) + 1;
        }
        if (s.path().contains(f.value))
            out += "...";
        else
            s.value(*f.value, at, last ? allowance : 1, depth + 1);
        if (!last) newline(out, indent);
    }
    out += ')';
}

}  // namespace

void break_object(const Value& v, PanelSteps& s, long indent, long allowance, int depth) {
    ObjectLayout form = describe_object(v);
    const ObjectData& o = *v.obj;
    // Empty library containers, instances without fields and the values
    // pprint has no layout for keep their one-line form, however wide.
    bool keeps_line = form.style == BreakStyle::Never ||
                      (form.style == BreakStyle::Fields && form.fields.empty()) ||
                      (form.style == BreakStyle::Deque ? is_empty(o.list_items)
                                                       : form.style != BreakStyle::Fields && is_empty(o.dict_items));
    if (keeps_line) {
        s.one_line(v, depth);
        return;
    }
    std::string& out = s.out();
    s.path().push(&v);
    struct Pop {
        Ancestors& path;
        ~Pop() { path.pop(); }
    } pop{s.path()};
    switch (form.style) {
    case BreakStyle::Fields: fields(form, s, indent, allowance, depth); break;
    case BreakStyle::OrderedDict: {
        // pprint lays out list(od.items()): a list of (key, value) tuples.
        Arena pairs;
        Value* list = pairs.list();
        for (const DictEntry& e : o.dict_items->dict->entries) list->seq->items.push_back(pairs.tuple({e.key, e.value}));
        out += "OrderedDict(";
        s.value(*list, indent + 12, allowance + 1, depth + 1);
        out += ')';
        break;
    }
    case BreakStyle::DefaultDict: {
        out += "defaultdict(";
        out += factory_repr(*o.args->seq->items[0]);
        indent += 12;
        out += ",\n";
        out.append(static_cast<std::size_t>(indent), ' ');
        out += '{';
        s.entries(sorted_entries(*o.dict_items->dict), indent, allowance + 2, depth + 1);
        out += "})";
        break;
    }
    case BreakStyle::Counter:
        out += "Counter({";
        s.entries(most_common(*o.dict_items->dict), indent + 8, allowance + 2, depth + 1);
        out += "})";
        break;
    case BreakStyle::Deque: {
        out += "deque([";
        const Value* maxlen = deque_maxlen(v);
        s.items(o.list_items->seq->items, indent + 6, maxlen ? 2 : allowance + 2, depth + 1);
        out += ']';
        if (maxlen) {
            newline(out, indent + 6);
            out += "maxlen=";
            s.one_line(*maxlen, depth + 1);
        }
        out += ')';
        break;
    }
    case BreakStyle::Never: break;
    }
}

}  // namespace lumeridge::core::render
