// Numbers to and from text the same way on every target: std::to_chars where the C++ library has
// it for floating point, and the same characters built from printf where it has not (the browser
// build's library).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The shortest decimal text that reads back as `v`, written like std::to_chars(first, last, v):
// "0.1", "100", "1e+10", "-2.5e-07", "inf", "nan".
std::string shortestText(float v);

// The double nearest to the shortest decimal that reads back as `v`, so 0.1f becomes 0.1 rather
// than 0.10000000149011612. Infinities and NaN come back as they are.
double shortestDecimal(float v);

// The number that the whole of `text` spells in decimal ("12", "-0.5", "1e3"); false for anything
// else (empty, spaces, a leading '+', hexadecimal, trailing characters, out of range).
bool parseDecimal(std::string_view text, double& out);

namespace detail {
// What shortestText() is built from where the library has no floating-point std::to_chars; the
// same characters.
std::string shortestTextByPrintf(float v);
}  // namespace detail

}  // namespace engine
