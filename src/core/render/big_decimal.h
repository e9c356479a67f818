#pragma once
// The decimal text of an integer of any size, as str(int) writes it.

#include <gmp.h>

#include <string>

namespace lumeridge::core::render {

// Appends z in base 10, a - first when negative.
void append_big_decimal(std::string& out, mpz_srcptr z);

}  // namespace lumeridge::core::render
