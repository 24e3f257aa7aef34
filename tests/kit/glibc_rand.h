// glibc's rand() as an unseeded process draws it: the values that every
// build of the engine must give, whichever source its random stream has.
#ifndef STOKY_KIT_GLIBC_RAND_H
#define STOKY_KIT_GLIBC_RAND_H

#include <cstddef>
#include <vector>

namespace kit {

// The first n values of the C library's rand() after srand(1), which is
// where an unseeded glibc process starts; leaves the library's stream just
// past them. Only on glibc are they the engine's.
std::vector<int> rand_after_srand_1(std::size_t n);

}  // namespace kit

#endif
