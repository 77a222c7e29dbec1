#include "cents.hpp"

#include <charconv>

namespace quorvane::estimators {

double round_to_cents_through_text(double x) {
    if (!std::isfinite(x)) {
        return x;
    }
    // Fixed notation with two decimals rounds the exact value, ties to even; reading the text
    // back gives the nearest double. The largest double has 309 integer digits.
    char text[320];
    const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
    double rounded = 0.0;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

}  // namespace quorvane::estimators
