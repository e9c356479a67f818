#pragma once
// The broken forms of objects in the panel text: pprint's layouts for
// dataclasses, OrderedDict, defaultdict, Counter and deque, built from the
// panel layout's own steps.

#include <string>
#include <vector>

#include "core/render/line_writer.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// The steps of the panel layout that an object's broken form is made of.
class PanelSteps {
public:
    virtual std::string& out() = 0;
    virtual Ancestors& path() = 0;
    // v at column indent with allowance columns to follow it (pprint's _format).
    virtual void value(const Value& v, long indent, long allowance, int depth) = 0;
    // v in its one-line form, however wide.
    virtual void one_line(const Value& v, int depth) = 0;
    // One space, then the items one per line at column indent + 2
    // (_format_items).
    virtual void items(std::span<Value* const> items, long indent, long allowance, int depth) = 0;
    // One space, then the entries one per line at column indent + 2
    // (_format_dict_items).
    virtual void entries(const std::vector<const DictEntry*>& order, long indent, long allowance, int depth) = 0;

protected:
    ~PanelSteps() = default;
};

// Writes the Object v, whose one-line form doesn't fit at column indent.
void break_object(const Value& v, PanelSteps& steps, long indent, long allowance, int depth);

}  // namespace lumeridge::core::render
