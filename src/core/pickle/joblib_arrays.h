#pragma once
// joblib's inline arrays. joblib.dump pickles each numpy array as a
// joblib.numpy_pickle.NumpyArrayWrapper instance carrying the array's
// subclass, shape, order and dtype, and writes the array's bytes into the
// stream right after that instance's BUILD: a byte giving a padding length,
// that many 0xff bytes, then the data in the wrapper's order; for an array
// of objects, a complete pickle of the array instead. joblib.load puts the
// array in the wrapper's place. The reader does the same, only after that
// BUILD, so that plain pickles are read as ever.

#include <cstdint>
#include <string_view>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// What a wrapper given its state says about the bytes that follow it.
struct JoblibArray {
    const Value* dtype = nullptr;  // a numpy dtype object
    const Value* shape = nullptr;  // a Tuple of sizes
    bool fortran = false;
    bool objects = false;  // a nested pickle follows, not raw data
    bool padded = false;   // a padding length byte and padding come first
    std::uint64_t data_size = 0;  // bytes of raw data
};

bool is_joblib_wrapper(const Value& v);

// The wrapper's state checked as joblib's reader would use it. Throws Error
// for a state of another form or an array subclass joblib would call code
// to make.
JoblibArray joblib_array_of(const Value& wrapper);

// The array that raw data of layout's size makes.
Value* joblib_array(const JoblibArray& layout, std::string_view data, Arena& arena);

}  // namespace lumeridge::core::pickle_names
