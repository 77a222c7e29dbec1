// round(x, 2) on a float, exactly as the interpreter computes it: the exact binary value of x
// rounded to the nearest multiple of 0.01, ties to even, then the double nearest to that.
#pragma once

#include <cmath>

namespace quorvane::estimators {

// The same result by way of the shortest exact decimal text: slow, but right for every double.
double round_to_cents_through_text(double x);

// The whole number nearest to x, ties to even, for |x| < 2**52: adding 2**52 leaves no bits
// below the units, so the addition itself rounds, in the default rounding mode.
inline double nearest_whole(double x) {
    constexpr double units_only = 0x1p52;
    return x >= 0.0 ? (x + units_only) - units_only : (x - units_only) + units_only;
}

inline double round_to_cents(double x) {
    const double hundredths = x * 100.0;
    // Below 2**52 every half-integer is a double, so the product cannot round across one.
    if (!(std::fabs(hundredths) < 0x1p52)) {
        return round_to_cents_through_text(x);
    }
    double whole = nearest_whole(hundredths);
    if (std::fabs(hundredths - whole) == 0.5) {
        // The rounded product sits on a tie; the exact product may lie to either side of it,
        // and its rounding error (exact, from the fused multiply-add) says which.
        const double error = std::fma(x, 100.0, -hundredths);
        if (error != 0.0) {
            whole = hundredths + std::copysign(0.5, error);
        }
    }
    // A correctly rounded division of an exact integer by 100 is the double nearest to it; a
    // value rounded to zero keeps the sign of x, as the interpreter's does.
    return std::copysign(whole / 100.0, x);
}

}  // namespace quorvane::estimators
