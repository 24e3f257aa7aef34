// The random stream wherever the C library is not glibc: a copy of glibc's
// generator kept here, started where an unseeded glibc process starts, and
// never handed anywhere. Whatever else in the process calls rand() draws
// from its own library's generator, not from this one.
#include <cstdint>

#include "rand_generator.h"
#include "rand_stream.h"

namespace {

// The state glibc's srand(1) leaves, which an unseeded process starts from.
constexpr generator::seeded_words own_default = generator::glibc_seeded(1);
static_assert(own_default.words[0] == 3, "rear pointer at 0, front at 3");
generator::seeded_words own = own_default;

}  // namespace

// One state for every object of the process, always held.
generator::state generator::shared = {
    own.words + 1, own.words + 4, own.words + 1, own.words + 32, 3, true};

bool generator::here() { return true; }

int generator::draw_unheld() { return step(shared); }

rand_batch::rand_batch() {}
rand_batch::~rand_batch() {}
bool lock_free_rand() { return true; }
void force_plain_rand(bool) {}

int draw_rand() { return generator::next(); }
