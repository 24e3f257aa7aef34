// The check that glibc's own generator is the one the random stream steps
// in its place (rand_glibc.cpp alone defines it: the built-in generator has
// no live state to check against).
#ifndef STOKY_RAND_GLIBC_H
#define STOKY_RAND_GLIBC_H

// Steps a copy of the live state here and the live state itself through
// rand(), compares the values, and leaves the stream exactly where it was:
// true if this generator gives rand()'s values from that state.
// lock_free_rand() asks once.
bool generator_matches_rand();

#endif
