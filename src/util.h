// Module util's rounding, kept as the module's API: the object calls it
// nowhere. (The random sources are in rand_stream.h and deviates.h.)
#ifndef STOKY_UTIL_H
#define STOKY_UTIL_H

namespace util {

// floor(x + 0.5), with the sum taken in double precision. In a namespace of
// its own: a global int round(float) differs from the C library's float
// round(float) only in its return type, which no C++ library may see beside
// it (libc++ declares that overload in the global namespace too). Call it as
// util::round, or as round where `using util::round;` stands in the scope.
inline int round(float x) {
    const double y = static_cast<double>(x) + 0.5;
    int r = static_cast<int>(y);
    if (static_cast<double>(r) > y) r = r - 1;
    return r;
}

}  // namespace util

#endif
