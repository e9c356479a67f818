#pragma once
// fractions.Fraction as pickle writes it: the class called with its
// numerator and denominator (Python 3.11), or with its text (older
// versions). Rebuilt as Fraction's constructor normalises them, as an Object
// of ObjectForm::Fraction whose args are (numerator, denominator): its repr
// is Fraction(1, 3).

#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// Fraction(args). Throws Error for what the constructor refuses (a zero
// denominator, text that is no number) or doesn't rebuild (floats,
// exponents past a few thousand digits).
Value* build_fraction(Value& type, const std::vector<Value*>& args, Arena& arena);

}  // namespace lumeridge::core::pickle_names
