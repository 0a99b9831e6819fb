#pragma once

namespace sb {

// nearest(num / den) for den > 0: the exact fraction rounded to the nearest
// whole number, ties to even.
constexpr long long nearest_div(long long num, long long den) {
    long long q = num / den;
    long long r = num % den;
    if (r < 0) {
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return q;
}

static_assert(nearest_div(975, 50) == 20 && nearest_div(925, 50) == 18 && nearest_div(-25, 50) == 0 &&
              nearest_div(-75, 50) == -2 && nearest_div(25, 50) == 0 && nearest_div(75, 50) == 2);

}  // namespace sb
