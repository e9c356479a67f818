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

// A file that another program cut short after it was opened: whatever was
// read past its new end is missing or zeros, so nothing made of it stands.
inline Error file_got_shorter(const std::string& path) {
    return Error("cannot read '" + path + "': the file got shorter while it was read");
}

}  // namespace lumeridge::core
