#pragma once
// Values of standard library types that a pickle stores as a call of the
// type (OrderedDict, defaultdict, Counter, deque, the datetime family,
// Decimal, UUID, range, slice). Each is rebuilt as an Object of its form,
// with the arguments checked as the real constructor checks them and put in
// the form that type's repr shows. Nothing is imported or called.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

struct LibraryType {
    std::string_view module;
    std::string_view name;
    ObjectForm form;
};

// The library type module.name (Python 3 names), or null.
const LibraryType* find_library_type(std::string_view module, std::string_view name);

// The value that calling the type with args (and kwargs, a Dict or null)
// makes; NEWOBJ and REDUCE alike. Throws Error naming the type when the
// arguments are of a form the real type refuses or that isn't rebuilt.
Value* build_library_value(Value& type, const LibraryType& lib, const std::vector<Value*>& args,
                           const Value* kwargs, Arena& arena);

// BUILD, APPENDS and SETITEMS on a library value (target.obj->form is not
// Instance). Throw Error for what the real type doesn't take.
void library_build(Value& target, Value* state, Arena& arena);
//
// A bounded deque appended to past its maxlen keeps its last maxlen items.
// Given trims, it may hold up to twice as many until trims.finish(), so that
// each append costs amortised constant time instead of moving the whole
// deque; without, it is cut at once.
class DequeTrims {
public:
    void note(Value& deque) { pending_.push_back(&deque); }
    void finish();

private:
    std::vector<Value*> pending_;
};
void library_append(Value& target, const std::vector<Value*>& items, Arena& arena, DequeTrims* trims = nullptr);
void library_set_items(Value& target, const std::vector<Value*>& keys_and_values, Arena& arena);

}  // namespace lumeridge::core::pickle_names
