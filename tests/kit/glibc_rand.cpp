/*
 * Reseeds the process-wide generator, so every call restarts the same sequence.
 */
#include "glibc_rand.h"

#include <cstdlib>

namespace kit {

std::vector<int> rand_after_srand_1(std::size_t n) {
    srand(1);
    std::vector<int> values(n);
    for (int& v : values) v = rand();
    return values;
}

}  // namespace kit
