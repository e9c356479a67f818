#pragma once
// The texts of pandas values, as pandas 1.5's repr() writes them with the
// default display options of a script: a DataFrame's and a Series' table,
// the Index reprs, Timestamp('...'), Timedelta('...'), the arrays' reprs.
// pprint writes them as they are, however many lines they take. None is a
// literal: a pandas value never reads back.

#include <string>

#include "core/value/value.h"

namespace lumeridge::core::render {

bool is_pandas_value(const Value& v);

// Appends v's repr. Throws Error for a value of a form the text isn't
// written for.
void append_pandas_text(std::string& out, const Value& v);

namespace pandas_text {

// An offset's freqstr: "D", "2H", "W-SUN", "A-DEC".
std::string freq_text(const Value& offset);
// A categorical's "Categories (2, object): ['a', 'b']".
std::string categories_info(const Value& column);

}  // namespace pandas_text

}  // namespace lumeridge::core::render
