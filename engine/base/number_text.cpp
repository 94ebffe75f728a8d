#include "engine/base/number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <version>

namespace engine {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define FLETCHWAY_FLOAT_TO_CHARS 1
#endif

namespace detail {

// printf rounds correctly, so the first precision whose text reads back as v gives the closest of
// the shortest decimals (nine significant digits always do); the layout then follows
// std::to_chars: the shorter of fixed and scientific, fixed on a tie.
std::string shortestTextByPrintf(float v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0.0f) return std::signbit(v) ? "-0" : "0";
    char buf[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    // buf is "[-]d[.ddd]e(+|-)XX": take the digits and the exponent apart.
    const std::string text(buf);
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    const int exponent = std::atoi(text.c_str() + e + 1);
    const int count = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += power;

    std::string fixed;
    if (exponent >= count - 1) {
        // A whole number: its exact digits (as std::to_chars writes them), not zeros after the
        // shortest ones; the length is the same.
        char whole[64];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }

    // The shorter of the two, fixed on a tie.
    return (negative ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace detail

#ifdef FLETCHWAY_FLOAT_TO_CHARS

std::string shortestText(float v) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

double shortestDecimal(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, v);
    double out = 0.0;
    std::from_chars(buf, written.ptr, out);
    return out;
}

#else

std::string shortestText(float v) {
    return detail::shortestTextByPrintf(v);
}

double shortestDecimal(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    return std::strtod(shortestText(v).c_str(), nullptr);
}

#endif

bool parseDecimal(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char first = text.front();
    if (!(first == '-' || first == '.' || (first >= '0' && first <= '9'))) return false;
    const std::string copy(text);
    if (copy.find_first_of("xXpP") != std::string::npos) return false;  // no hexadecimal forms
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
    out = value;
    return true;
}

}  // namespace engine
