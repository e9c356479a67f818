#pragma once
// An Object whose form the core rebuilds itself (a date, a path, a tensor)
// rather than an instance of a class the pickle names: the form says how
// it is shown and which fields it holds.

#include "core/value/value.h"

namespace lumeridge::core {

inline Value* new_object(Value* callable, ObjectForm form, Arena& arena) {
    Value* o = arena.object(callable);
    o->obj->form = form;
    return o;
}

}  // namespace lumeridge::core
