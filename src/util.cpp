#include "util.h"

#include <cmath>
#include <cstdlib>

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
