#pragma once
// Decimal digits written two at a time from a table, for numbers whose
// digits are written in fixed-width blocks.

#include <cstdint>
#include <cstring>

namespace lumeridge::core::render {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 8 digits of v < 10^8 at p, with leading zeros.
[[gnu::always_inline]] inline void put_8_digits(char* p, std::uint32_t v) {
    const std::uint32_t hi = v / 10000, lo = v % 10000;
    std::memcpy(p, kDigitPairs + 2 * (hi / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (hi % 100), 2);
    std::memcpy(p + 4, kDigitPairs + 2 * (lo / 100), 2);
    std::memcpy(p + 6, kDigitPairs + 2 * (lo % 100), 2);
}

// The 19 digits of g < 10^19 at p, with leading zeros.
[[gnu::always_inline]] inline void put_19_digits(char* p, std::uint64_t g) {
    constexpr std::uint64_t k16 = 10'000'000'000'000'000ULL;
    const auto top = static_cast<std::uint32_t>(g / k16);  // at most 999
    const std::uint64_t rest = g % k16;
    p[0] = static_cast<char>('0' + top / 100);
    std::memcpy(p + 1, kDigitPairs + 2 * (top % 100), 2);
    put_8_digits(p + 3, static_cast<std::uint32_t>(rest / 100'000'000));
    put_8_digits(p + 11, static_cast<std::uint32_t>(rest % 100'000'000));
}

}  // namespace lumeridge::core::render
