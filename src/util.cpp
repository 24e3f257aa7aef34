#include "util.h"

#include <cmath>
#include <cstdlib>

double randf() {
    // A product with the rounded reciprocal, not a quotient: 0 maps to 0.0
    // and RAND_MAX to exactly 1.0.
    constexpr double inv_rand_max = 1.0 / RAND_MAX;
    return static_cast<double>(rand()) * inv_rand_max;
}

double gauss() {
    double u, v, s;
    do {
        u = 2.0 * randf() - 1.0;
        v = 2.0 * randf() - 1.0;
        s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
    return v * std::sqrt((std::log(s) * -2.0) / s);
}

int round(float x) {
    const double y = static_cast<double>(x) + 0.5;
    int r = static_cast<int>(y);
    if (static_cast<double>(r) > y) r = r - 1;
    return r;
}
