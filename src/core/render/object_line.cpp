// The one-line forms of objects and names: what repr() of the real value
// writes, or for instances the dataclass-like form of object_form.h.

#include "core/error.h"
#include "core/render/line_writer.h"
#include "core/render/numpy_repr.h"
#include "core/render/object_form.h"
#include "core/render/pandas_repr.h"
#include "core/render/pattern_repr.h"
#include "core/render/scalar_repr.h"
#include "core/render/torch_repr.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {

std::string_view repr_recursion_marker(Kind k) {
    switch (k) {
    case Kind::List: return "[...]";
    case Kind::Tuple: return "(...)";
    case Kind::Dict: return "{...}";
    case Kind::Set: return "set(...)";
    case Kind::FrozenSet: return "frozenset(...)";
    default: return "...";
    }
}

// Columns are counted in code points, not bytes: é adds two bytes to out_ but one column.
void LineWriter::add_text(std::string_view utf8) {
    out_ += utf8;
    cols_ += count_code_points(utf8.data(), utf8.size());
}

// Returns false as soon as the line is too wide, possibly with part of the text already in out_.
// Names, numpy, torch, pandas and pattern values are dealt with first, as they bypass put_fields
// and its changes to path_ and the flags.
bool LineWriter::put_object(const Value& v, int depth) {
    if (v.kind == Kind::Global) {
        add_text(global_name(v));
        return !over();
    }
    if (is_numpy_value(v)) {
        // Its text holds no other value; the bound spares writing a large
        // array only to find it too wide.
        std::size_t room = cols_ <= cap_ ? cap_ - cols_ : 0;
        // Leaves before anything is written. With a cap of 80 and 60 columns used there is room
        // for 20, so a lower bound of 25 is refused.
        if (numpy_text_lower_bound(v) > room) return false;
        std::size_t at = out_.size();
        if (!is_numpy_object_array(v)) {
            append_numpy_text(out_, v, !panel_, {});
        } else if (path_.contains(&v)) {
            add(kRecursiveObjectArray);
        } else {
            // Its elements are written as repr() writes them, each on its
            // own; numpy then lays them out.
            check_depth(depth);
            // The array must be on the path before its elements are written, so that meeting it
            // again inside itself ends in the marker above. The guard takes it off even when an
            // element throws.
            path_.push(&v);
            struct Pop {
                Ancestors& path;
                ~Pop() { path.pop(); }
            } pop{path_};
            auto element = [&](const Value& e) {
                std::string text;
                LineWriter inner(text, path_, panel_);
                inner.sort_dicts_ = false;
                inner.in_repr_ = true;
                // The largest size_t as the width keeps an element from being cut off as too wide;
                // numpy's layout needs its full text. The depth still grows, so nesting remains
                // bounded.
                inner.write(e, static_cast<std::size_t>(-1), depth + 1);
                // The element's text isn't in out_ yet, so the size limit has to be tested on the
                // two together.
                if (out_.size() + text.size() > limit_) throw_too_large(limit_);
                return text;
            };
            append_numpy_text(out_, v, !panel_, element);
        }
        cols_ += count_code_points(out_.data() + at, out_.size() - at);
        return !over();
    }
    if (is_torch_value(v)) {
        std::size_t room = cols_ <= cap_ ? cap_ - cols_ : 0;
        // The same early exit as for numpy, before the text is built.
        if (torch_text_lower_bound(v) > room) return false;
        std::size_t at = out_.size();
        append_torch_text(out_, v, !panel_);
        cols_ += count_code_points(out_.data() + at, out_.size() - at);
        return !over();
    }
    if (is_pandas_value(v)) {
        // A pandas repr shows no value the pickle could make cyclic.
        std::size_t at = out_.size();
        // No lower bound is asked for here, so the text is written in full before its width is
        // tested.
        append_pandas_text(out_, v);
        cols_ += count_code_points(out_.data() + at, out_.size() - at);
        return !over();
    }
    if (v.obj->form == ObjectForm::Pattern) {
        add_text(pattern_repr(v));
        return !over();
    }
    // An object met again inside itself, as the reprs of dataclasses and
    // library containers write it.
    if (path_.contains(&v)) {
        add("...");
        return !over();
    }
    // Checked before the push, so that a throw here leaves path_ as it was.
    check_depth(depth);
    path_.push(&v);
    // Runs on every way out of put_fields, including an early false or an exception, so path_ and
    // both flags are back in place for the caller.
    struct Restore {
        LineWriter& w;
        bool sort_dicts, in_repr;
        ~Restore() {
            w.path_.pop();
            w.sort_dicts_ = sort_dicts;
            w.in_repr_ = in_repr;
        }
    } restore{*this, sort_dicts_, in_repr_};
    // The flags change only after restore has copied them; the other way round, the caller would
    // get the changed values back.
    sort_dicts_ = false;
    in_repr_ = true;
    return put_fields(v, depth);
}

// A false from a nested put is passed straight up, leaving brackets unclosed in out_.
bool LineWriter::put_fields(const Value& v, int depth) {
    const ObjectData& o = *v.obj;
    ObjectLayout form = describe_object(v);
    add_text(form.name);
    const Value* dict_items = o.dict_items;
    const Value* list_items = o.list_items;
    switch (form.style) {
    case BreakStyle::OrderedDict: {
        if (!dict_items || dict_items->dict->entries.empty()) {
            add("()");
            return !over();
        }
        add("([");
        bool first = true;
        for (const DictEntry& e : dict_items->dict->entries) {
            add(first ? "(" : ", (");
            first = false;
            // Two levels deeper, because each key and value sits in a tuple inside a list:
            // OrderedDict([('a', 1)]).
            if (!put(*e.key, depth + 2)) return false;
            add(", ");
            if (!put(*e.value, depth + 2)) return false;
            add(")");
        }
        add("])");
        return !over();
    }
    case BreakStyle::DefaultDict:
        add("(");
        // Needs the factory as first argument and dict_items to be set, even for an empty one,
        // which prints as defaultdict(None, {}).
        add(factory_repr(*o.args->seq->items[0]));
        add(", ");
        if (!put(*dict_items, depth + 1)) return false;
        add(")");
        return !over();
    case BreakStyle::Counter: {
        if (!dict_items || dict_items->dict->entries.empty()) {
            add("()");
            return !over();
        }
        add("({");
        bool first = true;
        // Follows the order of counts, not of insertion, as Counter's repr does.
        for (const DictEntry* e : most_common(*dict_items->dict)) {
            if (!first) add(", ");
            first = false;
            if (!put(*e->key, depth + 1)) return false;
            add(": ");
            if (!put(*e->value, depth + 1)) return false;
        }
        add("})");
        return !over();
    }
    case BreakStyle::Deque: {
        add("(");
        // The list writes its own brackets, so an empty deque gives deque([]), unlike the bare ()
        // of an empty OrderedDict or Counter.
        if (!put(*list_items, depth + 1)) return false;
        if (const Value* maxlen = deque_maxlen(v)) {
            add(", maxlen=");
            if (!put(*maxlen, depth + 1)) return false;
        }
        add(")");
        return !over();
    }
    case BreakStyle::Never:
    case BreakStyle::Fields: break;
    }
    // Reached by the Never and Fields styles alone; without fields this gives just the name and
    // ().
    add("(");
    for (std::size_t k = 0; k < form.fields.size(); ++k) {
        if (k) add(", ");
        const Field& f = form.fields[k];
        if (!f.keyword.empty()) {
            add_text(f.keyword);
            add("=");
        }
        if (!put(*f.value, depth + 1)) return false;
    }
    add(")");
    return !over();
}

}  // namespace lumeridge::core::render
