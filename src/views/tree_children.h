#pragma once
// What the data tree shows inside an object (Kind::Object), and which values
// open as "[...]" nodes where.
//
// An object's children are its positional arguments, labelled by position,
// and its keyword arguments and state fields, labelled by name: the fields
// its shown text lists, in that order. Objects read back from their shown
// text (the tree's only source) are calls, so these are the call's
// arguments.

#include <QString>

#include <vector>

#include "core/value/value.h"

namespace lumeridge {

struct TreeChild {
    QString label;
    bool named;  // a keyword or field name, not a position
    const core::Value* value;
};

std::vector<TreeChild> objectChildren(const core::Value& object);

// Whether the value opens as a node: as a mapping's value (a list, or an
// object with children), as an element of a list or tuple (a mapping, or an
// object with children), and as an object's child (any non-empty list,
// tuple or mapping, or an object with children).
bool opensInMapping(const core::Value& value);
bool opensInSequence(const core::Value& value);
bool opensInObject(const core::Value& value);

// A value that has no entries (a text, byte string or set; anything but a
// list, tuple, mapping or object) shows as an empty level when it is empty
// and fails to show otherwise: throws lumeridge::core::Error then.
void throwUnlessEmpty(const core::Value& value);

}  // namespace lumeridge
