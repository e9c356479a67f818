#pragma once
// How objects (Kind::Object) and names (Kind::Global) are written. None of
// these forms is a literal, so their text can't be saved unchanged.
//
// A name stands as module.qualname. An instance of a class is written like
// pprint writes a dataclass, with the module-qualified class name:
// `mymod.Point(x=1, y=2)`, one field per line when it is broken. Its fields
// are the arguments it was made with, then the items a list or dict
// subclass holds (as one list or dict), then its state: each attribute of a
// state dict (and of a slots dict) as name=value; a state of another shape
// as `__dict__=` (a dict whose keys aren't all names) or `__state__=`.
// A library value is written as pprint writes the real value: its repr, and
// for OrderedDict, defaultdict, Counter and deque, pprint's broken forms.

#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::render {

// How a value whose one-line form doesn't fit is broken.
enum class BreakStyle { Never, Fields, OrderedDict, DefaultDict, Counter, Deque };

struct Field {
    std::string_view keyword;  // empty for a positional field
    const Value* value;
};

struct ObjectLayout {
    std::string name;  // written before the opening parenthesis
    BreakStyle style;
    std::vector<Field> fields;  // Never and Fields styles
};

ObjectLayout describe_object(const Value& v);  // v.kind == Kind::Object

// module.qualname of a Global; the qualname alone when the module is empty.
// A name that is not dotted identifiers (a file may put any text there) is
// written as Python's repr of it in `<name ...>`, so that no control or
// bidirectional character reaches the screen and the name can't pass for
// other text: `<name 'm.Evil\x1b[2K\rfine'>`. The module-less angle forms
// and `...` that the panel text writes stay as they are.
std::string global_name(const Value& g);
// The same for a name given as text: as it is when dotted, else in `<name ...>`.
std::string shown_name(std::string_view name);

// Whether text is identifiers joined by dots: each part starts with a
// letter or _ and holds letters, digits and _, where any printable code
// point beyond ASCII counts as a letter.
bool is_dotted_name(std::string_view text);

// repr() of a defaultdict's factory: None or a built-in type.
std::string factory_repr(const Value& factory);

// Counter.most_common(): entries by descending count, equal counts in the
// order they were added; when counts can't be compared, as they were added.
std::vector<const DictEntry*> most_common(const DictData& counts);

// A deque's maxlen, or null when it has none.
const Value* deque_maxlen(const Value& v);

}  // namespace lumeridge::core::render
