// The random stream on glibc: the C library's own state, one rand() call a
// value, or, inside a batch, taken out of the library and stepped here.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rand_generator.h"
#include "rand_glibc.h"
#include "rand_stream.h"

namespace generator {

state shared{};

}  // namespace generator

namespace {

using generator::degrees;
using generator::largest_degree;
using generator::max_types;
using generator::separations;
using generator::shared;

// Points s at the generator of the state array `words` (word 0 first), from
// the position its word 0 gives; false if that word names no additive type.
bool attach(generator::state& s, std::int32_t* words) {
    const std::int32_t word = words[0];
    if (word < 0) return false;
    const int type = word % max_types;
    const int rear = word / max_types;
    if (type == 0 || rear >= degrees[type]) return false;
    s.words = words + 1;
    s.rear = s.words + rear;
    s.front = s.words + (rear + separations[type]) % degrees[type];
    s.end = s.words + degrees[type];
    s.type = type;
    return true;
}

// Writes the position back into word 0, as glibc does when it swaps a state out.
void detach(generator::state& s) {
    s.words[-1] = static_cast<std::int32_t>(max_types * (s.rear - s.words) + s.type);
}

unsigned open_batches = 0;
bool declined = false;  // this batch draws through rand()
bool forced_plain = false;
enum class check_result { not_run, passed, failed } check = check_result::not_run;

// What the library runs while the live state is out with us: a state of its
// own type (TYPE_3, 128 bytes), made by the first initstate().
std::int32_t scratch[32];

char* as_state(std::int32_t* words) { return reinterpret_cast<char*>(words); }

}  // namespace

bool generator_matches_rand() {
    // initstate() writes the live position into the live array, makes the
    // scratch state current and returns the live array.
    char* live = initstate(1, as_state(scratch), sizeof scratch);
    if (live == nullptr) return false;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(live);
    generator::state trial{};
    if (!attach(trial, words)) {
        setstate(live);
        return false;
    }
    const int degree = degrees[trial.type];
    std::int32_t saved[largest_degree + 1], copy[largest_degree + 1];
    std::memcpy(saved, words, sizeof(std::int32_t) * (degree + 1));
    std::memcpy(copy, words, sizeof(std::int32_t) * (degree + 1));
    attach(trial, copy);

    // Enough values for both pointers to wrap several times.
    constexpr int count = 4 * largest_degree + 3;
    int expected[count];
    for (int& v : expected) v = generator::step(trial);

    setstate(live);  // back where it was: the scratch state took no values
    bool same = true;
    for (const int v : expected) same = (rand() == v) && same;

    setstate(as_state(scratch));
    std::memcpy(words, saved, sizeof(std::int32_t) * (degree + 1));
    setstate(live);
    return same;
}

namespace {

bool checked_lock_free() {
    if (check == check_result::not_run) {
        check = generator_matches_rand() ? check_result::passed : check_result::failed;
    }
    return check == check_result::passed;
}

// Takes the live state out of the library: two locked calls in all, this
// one and the one of release().
bool acquire() {
    if (forced_plain || !checked_lock_free()) return false;
    char* live = setstate(as_state(scratch));
    if (live == nullptr) return false;
    if (!attach(shared, reinterpret_cast<std::int32_t*>(live))) {
        setstate(live);  // the position word it just wrote takes it back unchanged
        return false;
    }
    shared.held = true;
    return true;
}

void release() {
    detach(shared);
    shared.held = false;
    // setstate() stores the scratch state's position, then loads ours.
    setstate(as_state(shared.words - 1));
}

}  // namespace

bool generator::here() {
    if (shared.held) return true;
    if (open_batches > 0 && !declined) {
        if (acquire()) return true;
        declined = true;
    }
    return false;
}

int generator::draw_unheld() { return here() ? step(shared) : rand(); }

rand_batch::rand_batch() { ++open_batches; }

rand_batch::~rand_batch() {
    if (--open_batches > 0) return;
    if (shared.held) release();
    declined = false;
}

bool lock_free_rand() { return !forced_plain && checked_lock_free(); }

void force_plain_rand(bool on) { forced_plain = on; }

int draw_rand() { return generator::next(); }
