// The ring's resizing: "breakpoints" splits the longest segments or merges
// the shortest pairs until the ring has the number asked for.
#include "stoky_waveform.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "log.h"

void stoky_waveform::set_num_breakpoints(int n) {
    if (n < 1) {
        print_log(
            "stoky~: cannot resize to less than 1, resizing to 1: breakpoints takes 1 to 100000",
            log_notice);
        n = 1;
    }
    static_assert(max_breakpoints == 100000, "the notice below names the bound");
    if (n > max_breakpoints) {
        print_log(
            "stoky~: cannot resize to more than 100000, resizing to 100000: breakpoints takes 1 to "
            "100000",
            log_notice);
        n = max_breakpoints;
    }
    in_flight.settle();
    // The guards of the mode in force, counted without walking the list.
    const unsigned target = static_cast<unsigned>(n) + num_pre_guards() + num_post_guards();
    try {
        // Room for the draws of a move of the new ring, before it changes.
        in_flight.make_room(static_cast<std::size_t>(n));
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

// The least of the pairs' keys, in a tournament tree: the pairs are its
// leaves, in list order, and every inner node holds the least key below it,
// so the root holds the pair the scan would choose. A changed key is carried
// up until a node keeps its value.
class pair_tree {
public:
    static constexpr std::uint64_t none = ~std::uint64_t(0);  // never chosen

    explicit pair_tree(unsigned pairs) {
        while (leaves < pairs) leaves *= 2;
        keys.assign(2 * static_cast<std::size_t>(leaves), none);
    }
    // Unordered until make().
    void add(unsigned pair, std::uint64_t key) { keys[leaves + pair] = key; }
    void make() {
        for (std::size_t i = leaves - 1; i > 0; --i) {
            keys[i] = std::min(keys[2 * i], keys[2 * i + 1]);
        }
    }
    std::uint64_t least() const { return keys[1]; }
    void set(unsigned pair, std::uint64_t key) {
        std::size_t i = leaves + pair;
        keys[i] = key;
        while (i > 1) {
            key = std::min(key, keys[i ^ 1]);  // the least of i and its sibling
            i /= 2;
            if (keys[i] == key) break;
            keys[i] = key;
        }
    }

private:
    std::size_t leaves = 1;
    std::vector<std::uint64_t> keys;  // the root at 1, the leaves from `leaves` on
};

// A pair's key: its sum, then its position, ordered as the scan compares
// them (the float's bits turned so that they sort as the values; -0 as 0).
// A sum the scan never chooses (FLT_MAX and above, NaN) has none.
inline std::uint64_t pair_key(float sum, unsigned pair) {
    if (!(sum < FLT_MAX)) return pair_tree::none;
    if (sum == 0.0f) sum = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (static_cast<std::uint64_t>(bits) << 32) | pair;
}

}  // namespace

void stoky_waveform::shrink(unsigned target_nodes) {
    // The adjacent pairs by sum, then by position. A merge changes the sums
    // of the pairs on either side of the merged breakpoint and ends the pair
    // that it started. The merges run on arrays of the durations, as merge()
    // would make them, and reach the list in one pass at the end.
    const unsigned n = count_breakpoints();
    constexpr unsigned none = ~0u;
    std::vector<float> duration(n);
    std::vector<unsigned> next(n), prev(n);
    pair_tree pairs(n);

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
    // The key of pair i as it stands.
    const auto key_of = [&](unsigned i) {
        return next[i] == none ? pair_tree::none : pair_key(duration[i] + duration[next[i]], i);
    };
    for (unsigned i = 0; i + 1 < n; ++i) pairs.add(i, key_of(i));
    pairs.make();

    float ph = phase;
    unsigned left = n;
    const unsigned target = target_nodes - (static_cast<unsigned>(nodes.size()) - n);
    while (left > target && pairs.least() != pair_tree::none) {
        const unsigned i = static_cast<unsigned>(pairs.least() & 0xffffffffu);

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
        pairs.set(j, pair_tree::none);
        if (prev[i] != none) pairs.set(prev[i], key_of(prev[i]));
        pairs.set(i, key_of(i));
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
