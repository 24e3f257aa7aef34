// The ring's resizing: "breakpoints" splits the longest segments or merges
// the shortest pairs until the ring has the number asked for.
#include "stoky_waveform.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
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

void stoky_waveform::shrink(unsigned target_nodes) {
    // A heap of the adjacent pairs by sum, then by position; a merge changes
    // only the sums of the pairs on either side of the merged breakpoint, and
    // entries made stale by it are recognised by their version.
    const unsigned n = get_num_breakpoints();
    constexpr unsigned none = ~0u;
    std::vector<position> at;
    std::vector<unsigned> next(n), prev(n), version(n, 0);
    at.reserve(n);
    for (position it = first; it != end; ++it) at.push_back(it);
    for (unsigned i = 0; i < n; ++i) {
        next[i] = i + 1 < n ? i + 1 : none;
        prev[i] = i > 0 ? i - 1 : none;
    }

    struct entry {
        float sum;
        unsigned pair;
        unsigned version;
    };
    const auto later = [](const entry& a, const entry& b) {
        return a.sum > b.sum || (a.sum == b.sum && a.pair > b.pair);
    };
    std::vector<entry> heap;
    heap.reserve(2 * n);
    const auto offer = [&](unsigned i) {
        if (next[i] == none) return;
        const float sum = at[i]->get_duration() + at[next[i]]->get_duration();
        if (!(sum < FLT_MAX)) return;  // never chosen, as by the scan
        heap.push_back({sum, i, version[i]});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    for (unsigned i = 0; i + 1 < n; ++i) offer(i);

    while (static_cast<unsigned>(nodes.size()) > target_nodes) {
        while (!heap.empty() && heap.front().version != version[heap.front().pair]) {
            std::pop_heap(heap.begin(), heap.end(), later);
            heap.pop_back();
        }
        if (heap.empty()) return;
        std::pop_heap(heap.begin(), heap.end(), later);
        const unsigned i = heap.back().pair;
        heap.pop_back();
        const unsigned j = next[i];
        merge(at[i]);

        next[i] = next[j];
        if (next[j] != none) prev[next[j]] = i;
        ++version[j];
        ++version[i];
        offer(i);
        if (prev[i] != none) {
            ++version[prev[i]];
            offer(prev[i]);
        }
    }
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
