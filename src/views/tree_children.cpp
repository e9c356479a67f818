/*
 * Turns an object value into the labelled children the data tree lists under it, and decides by
 * where a value stands whether it opens as a node. objectChildren takes the renderer's layout and
 * follows either its fields or the object's stored parts; the opens tests go back through it for
 * nested objects. The children hold plain pointers, so the values must outlive them.
 */
#include "views/tree_children.h"

#include <string>

#include "core/error.h"
#include "core/render/object_form.h"
#include "core/render/render.h"
#include "runtime/qt_utf8.h"

namespace lumeridge {

namespace {

QString nameText(const core::Value& key) {
    if (key.kind == core::Kind::Str)
        return fromUtf8(key.str());
    return QString::fromStdString(core::render_literal_line(key));
}

bool hasChildren(const core::Value& value) {
    return value.kind == core::Kind::Object && !objectChildren(value).empty();
}

}  // namespace

std::vector<TreeChild> objectChildren(const core::Value& object) {
    std::vector<TreeChild> children;
    int position = 0;
    // Only positional children advance the number: a positional, a keyword and another positional
    // are labelled 0, the keyword and 1.
    auto positional = [&](const core::Value* v) { children.push_back({QString::number(position++), false, v}); };

    const core::render::ObjectLayout layout = core::render::describe_object(object);
    if (layout.style == core::render::BreakStyle::Fields || layout.style == core::render::BreakStyle::Never) {
        for (const core::render::Field& f : layout.fields) {
            if (f.keyword.empty())
                positional(f.value);
            else
                children.push_back(
                    {fromUtf8(f.keyword), true, f.value});
        }
        return children;
    }
    // The library containers the reader rebuilds keep their contents apart
    // from their arguments: the factory or maxlen, then the items.
    const core::ObjectData& o = *object.obj;
    if (o.args)
        for (const core::Value* a : o.args->seq->items)
            positional(a);
    // The whole item list becomes one child, not one per item: after a single argument labelled 0
    // it gets 1, and dict_items then 2.
    if (o.list_items)
        positional(o.list_items);
    if (o.dict_items)
        positional(o.dict_items);
    if (o.kwargs)
        for (const core::DictEntry& e : o.kwargs->dict->entries)
            children.push_back({nameText(*e.key), true, e.value});
    return children;
}

// A list opens here even when empty, while a tuple or nested mapping stays a leaf whatever it
// holds.
bool opensInMapping(const core::Value& value) {
    return value.kind == core::Kind::List || hasChildren(value);
}

bool opensInSequence(const core::Value& value) {
    return value.kind == core::Kind::Dict || hasChildren(value);
}

bool opensInObject(const core::Value& value) {
    switch (value.kind) {
    case core::Kind::List:
    case core::Kind::Tuple:
        return !value.seq->items.empty();
    case core::Kind::Dict:
        return !value.dict->entries.empty();
    default:
        return hasChildren(value);
    }
}

void throwUnlessEmpty(const core::Value& value) {
    switch (value.kind) {
    case core::Kind::Str:
    case core::Kind::Bytes:
        if (value.str().empty())
            return;
        throw core::Error(std::string("a non-empty ") + core::kind_type_name(value.kind) +
                          " has no entries to show");
    case core::Kind::Set:
        if (value.seq->items.empty())
            return;
        throw core::Error("a non-empty set has no entries to show");
    // Numbers and None throw whatever their value, and so do lists, tuples, mappings and objects,
    // which callers must handle first.
    default:
        throw core::Error(std::string("'") + core::kind_type_name(value.kind) + "' object has no entries to show");
    }
}

}  // namespace lumeridge
