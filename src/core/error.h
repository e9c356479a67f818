#pragma once
#include <stdexcept>
#include <string>

namespace lumeridge::core {

// Every failure the core reports carries its own human-readable text; callers
// show what() to the user unchanged.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Python's TypeError: an unhashable key, an ordering Python refuses.
class TypeError : public Error {
public:
    using Error::Error;
};

}  // namespace lumeridge::core
