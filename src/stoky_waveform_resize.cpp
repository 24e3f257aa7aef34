// The ring's resizing: "breakpoints" splits the longest segments or merges
// the shortest pairs until the ring has the number asked for.
#include "stoky_waveform.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include "log.h"

void stoky_waveform::set_num_breakpoints(int n) {
    if (n < 1) {
        print_log("stoky~: Cannot resize to less than 1, resizing to 1", log_notice);
        n = 1;
    }
    static_assert(max_breakpoints == 100000, "the notice below names the bound");
    if (n > max_breakpoints) {
        print_log("stoky~: Cannot resize to more than 100000, resizing to 100000", log_notice);
        n = max_breakpoints;
    }
    complete_steps();
    const unsigned target = static_cast<unsigned>(n) + get_num_guardpoints();
    try {
        // Room for the draws of a move of the new ring, before it changes.
        const std::size_t move_draws = 2 * static_cast<std::size_t>(n);
        if (draws.size() < move_draws) {
            draws.reserve(move_draws);
            draws.resize(move_draws);
        }
        if (static_cast<unsigned>(nodes.size()) < target) grow(target);
        if (static_cast<unsigned>(nodes.size()) > target) shrink(target);
    } catch (const std::bad_alloc&) {
        // Every split and merge is whole, so the ring is valid; centre it.
        center_breakpoints();
        throw;
    }
    center_breakpoints();
}

void stoky_waveform::grow(unsigned target_nodes) {
    // Splitting the longest never lengthens anything, so a heap ordered by
    // duration, then by list position, yields the breakpoints in the order
    // the scans choose them. Positions are keys spaced 2^40 apart; a new
    // breakpoint takes the middle of the gap behind the one it splits.
    struct entry {
        float duration;
        std::uint64_t key;
        std::uint64_t next_key;
        position node;
    };
    const auto later = [](const entry& a, const entry& b) {
        return a.duration < b.duration || (a.duration == b.duration && a.key > b.key);
    };
    constexpr std::uint64_t spacing = std::uint64_t(1) << 40;

    std::vector<entry> heap;
    heap.reserve(target_nodes);
    std::uint64_t key = 0;
    for (position it = first; it != end; ++it, key += spacing) {
        if (it->get_duration() > 0.0f) heap.push_back({it->get_duration(), key, key + spacing, it});
    }
    std::make_heap(heap.begin(), heap.end(), later);

    while (static_cast<unsigned>(nodes.size()) < target_nodes) {
        if (heap.empty()) break;
        std::pop_heap(heap.begin(), heap.end(), later);
        const entry e = heap.back();
        heap.pop_back();
        const std::uint64_t middle = e.key + (e.next_key - e.key) / 2;
        if (middle == e.key) break;  // keys used up: scan for the rest

        const position added = split(e.node);
        const float h = e.node->get_duration();
        if (h > 0.0f) {
            heap.push_back({h, e.key, middle, e.node});
            std::push_heap(heap.begin(), heap.end(), later);
            heap.push_back({h, middle, e.next_key, added});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    while (static_cast<unsigned>(nodes.size()) < target_nodes) add_breakpoint();
}

namespace {

// The keys of the pairs, smallest first, for keys that never fall below the
// last one taken, but for a few (kept apart in a heap of their own): a
// radix heap. Bucket b > 0 holds the keys whose highest bit that differs
// from the last key taken is bit b - 1, bucket 0 the keys equal to it; a
// key only ever moves to a lower bucket, so each moves at most 64 times,
// and every bucket is a plain array, walked in order.
class pair_keys {
public:
    bool empty() const { return count == 0 && below.empty(); }

    void push(std::uint64_t key) {
        if (key < last) {
            below.push_back(key);
            std::push_heap(below.begin(), below.end(), std::greater<std::uint64_t>());
            return;
        }
        buckets[bucket_of(key)].push_back(key);
        ++count;
    }

    std::uint64_t pop() {
        if (!below.empty()) {  // each lies below every key in the buckets
            std::pop_heap(below.begin(), below.end(), std::greater<std::uint64_t>());
            const std::uint64_t key = below.back();
            below.pop_back();
            return key;
        }
        if (buckets[0].empty()) {
            unsigned b = 1;
            while (buckets[b].empty()) ++b;
            std::vector<std::uint64_t>& from = buckets[b];
            last = *std::min_element(from.begin(), from.end());
            for (const std::uint64_t key : from) buckets[bucket_of(key)].push_back(key);
            from.clear();
        }
        const std::uint64_t key = buckets[0].back();
        buckets[0].pop_back();
        --count;
        return key;
    }

private:
    unsigned bucket_of(std::uint64_t key) const {
        return key == last ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(key ^ last));
    }

    std::vector<std::uint64_t> buckets[65];
    std::vector<std::uint64_t> below;
    std::uint64_t last = 0;
    std::size_t count = 0;
};

// A pair's key: its sum, then its position, ordered as the scan compares
// them (the float's bits turned so that they sort as the values; -0 as 0).
inline std::uint64_t pair_key(float sum, unsigned pair) {
    if (sum == 0.0f) sum = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (static_cast<std::uint64_t>(bits) << 32) | pair;
}

}  // namespace

void stoky_waveform::shrink(unsigned target_nodes) {
    // The adjacent pairs by sum, then by position. A merge changes the sums
    // of the pairs on either side of the merged breakpoint (only upward,
    // durations being positive) and ends the pair that it started: the new
    // keys are offered, and a key whose pair has gone or now has another key
    // is dropped when it comes up. The merges run on arrays of the
    // durations, as merge() would make them, and reach the list in one pass
    // at the end: the list's nodes lie all over memory.
    const unsigned n = get_num_breakpoints();
    constexpr unsigned none = ~0u;
    std::vector<float> duration(n);
    std::vector<unsigned> next(n), prev(n);
    pair_keys keys;

    unsigned playing = 0;
    {
        unsigned i = 0;
        for (position it = first; it != end; ++it, ++i) {
            duration[i] = it->get_duration();
            if (it == current) playing = i;
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        next[i] = i + 1 < n ? i + 1 : none;
        prev[i] = i > 0 ? i - 1 : none;
    }

    // The key of pair i as it stands; false if it would never be chosen.
    const auto key_of = [&](unsigned i, std::uint64_t& key) {
        if (next[i] == none) return false;
        const float sum = duration[i] + duration[next[i]];
        if (!(sum < FLT_MAX)) return false;  // never chosen, as by the scan
        key = pair_key(sum, i);
        return true;
    };
    std::uint64_t key;
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (key_of(i, key)) keys.push(key);
    }

    float ph = phase;
    unsigned left = n;
    const unsigned target = target_nodes - (static_cast<unsigned>(nodes.size()) - n);
    while (left > target && !keys.empty()) {
        const std::uint64_t top = keys.pop();
        const unsigned i = static_cast<unsigned>(top & 0xffffffffu);
        if (!key_of(i, key) || key != top) continue;  // stale

        // merge(): the same sums in the same order.
        const unsigned j = next[i];
        const float sum = duration[i] + duration[j];
        if (playing == j) {
            playing = i;
            ph = ph + duration[i];
        }
        duration[i] = sum;
        --left;

        next[i] = next[j];
        if (next[j] != none) prev[next[j]] = i;
        next[j] = none;
        prev[j] = none;
        if (key_of(i, key)) keys.push(key);
        if (prev[i] != none && key_of(prev[i], key)) keys.push(key);
    }

    // The merged ring into the list: a breakpoint that has gone has no
    // predecessor (the first breakpoint never goes).
    unsigned i = 0;
    for (position it = first; it != end; ++i) {
        if (i > 0 && prev[i] == none) {
            it = nodes.erase(it);
            continue;
        }
        it->set_duration(duration[i]);
        if (i == playing) current = it;
        ++it;
    }
    phase = ph;
}

void stoky_waveform::add_breakpoint() {
    // The earliest of the longest.
    position chosen = first;
    float best = 0.0f;
    for (position it = first; it != end; ++it) {
        if (it->get_duration() > best) {
            best = it->get_duration();
            chosen = it;
        }
    }
    split(chosen);
}

bool stoky_waveform::remove_breakpoint() {
    if (std::next(first) == end) return false;

    // The earliest of the adjacent pairs with the shortest sum.
    position chosen = end;
    float best = FLT_MAX;
    for (position it = first; std::next(it) != end; ++it) {
        const float sum = it->get_duration() + std::next(it)->get_duration();
        if (sum < best) {
            best = sum;
            chosen = it;
        }
    }
    if (chosen == end) return false;
    merge(chosen);
    return true;
}

stoky_waveform::position stoky_waveform::split(position b) {
    const position next = std::next(b);
    const float h = 0.5f * b->get_duration();
    const float a = (b->get_amplitude() + next->get_amplitude()) * 0.5f;
    const position added = nodes.insert(next, breakpoint(h, a));
    b->set_duration(h);
    return added;
}

void stoky_waveform::merge(position b) {
    const position removed = std::next(b);
    const float sum = b->get_duration() + removed->get_duration();
    if (current == removed) {
        // Same point in time, now inside the merged segment.
        current = b;
        phase = phase + b->get_duration();
    }
    nodes.erase(removed);
    b->set_duration(sum);
}
