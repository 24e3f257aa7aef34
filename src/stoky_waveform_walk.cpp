// The walk: the once-per-cycle move, each breakpoint's elastic step taken
// at once or deferred to just before playback reaches it, and the notices on
// the walk's and the pitch's limits.
#include "stoky_waveform.h"

#include <cstdio>

#include "deviates.h"
#include "log.h"
#include "rand_stream.h"

stoky_waveform::position stoky_waveform::hand_over() {
    // The pre-guard keeps the last breakpoint as it was just played.
    refresh_pre_guards();

    // The post-guards ran one cycle ahead: hand their values over.
    position target = first;
    position source = end;
    for (unsigned j = num_post_guards(); j > 0; --j) *target++ = *source++;
    return target;
}

void stoky_waveform::move_breakpoints() {
    in_flight.settle();
    ring_changed();
    const rand_batch batch;  // within a block, the block's own
    // Everything from the hand-over on steps: the remaining real
    // breakpoints, then the post-guards, N nodes in all, in list order.
    const position start = hand_over();
    const unsigned steps = count_breakpoints();
    if (walk.duration_distribution == GAUSS && walk.amplitude_distribution == GAUSS &&
        in_flight.has_room(steps)) {
        // Every draw of the move first, then the steps: the polar method's
        // pairs come faster so, kept without a branch on each.
        in_flight.start(start, num_post_guards(), steps, walk, source());
        in_flight.settle();
        return;
    }
    own_stream* const from = source();
    for (position it = start; it != nodes.end(); ++it) {
        double g1, g2;
        step_deviates(from, walk.duration_distribution, walk.amplitude_distribution, g1, g2);
        it->elastic_move(walk.step_width, walk.step_height, walk.duration_pull, walk.amplitude_pull,
                         g1, g2);
    }
}

void stoky_waveform::move_deferred() {
    const unsigned steps = count_breakpoints();
    if (!in_flight.takes(steps)) {
        move_breakpoints();
        return;
    }
    // A cycle can end before playback has reached every step of the last
    // move (it never does while the renderer plays the whole cycle).
    in_flight.settle();
    const position from = hand_over();
    in_flight.start(from, num_post_guards(), steps, walk, source());
    // Playback goes on at first, whose window reaches first + 3, and the
    // window after it first + 4.
    for (unsigned k = num_post_guards(); k < 5 && in_flight.pending(); ++k) in_flight.step();
}

void stoky_waveform::set_seed(unsigned seed) {
    own = own_stream(seed);
    seeded = true;
}

void stoky_waveform::choose_walk(const walk_choice& choice) {
    set_duration_distribution(choice.duration_distribution);
    set_amplitude_distribution(choice.amplitude_distribution);
    if (choice.seeded) {
        set_seed(choice.seed);
    } else {
        use_shared_stream();
    }
}

void stoky_waveform::check_duration_walk() {
    // Each move takes a duration's distance from its centre, on a log scale,
    // times 1 - k: the walk settles around the centres only for k in [0, 2].
    const float k = walk.duration_pull * walk.step_width;
    const bool stable = k >= 0.0f && k <= 2.0f;
    if (duration_walk_stable && !stable) {
        char text[float_text_size];
        format_float(k, text);
        // Above 2 a smaller product brings it back; below 0 (or NaN) one of
        // the two is negative (or not a number).
        print_log(k > 2.0f ? "stoky~: h_step * h_pull is %s, outside 0 to 2: durations swing "
                             "further from their centres every cycle; lower h_step or h_pull, "
                             "then reset"
                           : "stoky~: h_step * h_pull is %s, outside 0 to 2: durations swing "
                             "further from their centres every cycle; make h_step and h_pull "
                             "0 or more, then reset",
                  text, log_notice);
    }
    duration_walk_stable = stable;
}

void stoky_waveform::check_pitch(float frequency, float sample_rate) {
    // The centres share the mean wavelength as center_breakpoints shares it;
    // below the durations' floor every duration stays on the floor.
    const unsigned count = count_breakpoints();
    const float centre = (1.0f / static_cast<float>(count)) * avg_wavelength;
    const bool in_range = !(centre < breakpoint::min_duration);
    // Told as the frequency crosses the highest pitch, and again whenever a
    // new count moves that pitch while the frequency stays above it.
    if (!in_range && (pitch_in_range || count != pitch_count)) {
        char asked[float_text_size], highest[float_text_size], breakpoints[16];
        format_float(frequency, asked);
        format_float(sample_rate / (breakpoint::min_duration * static_cast<float>(count)), highest);
        std::snprintf(breakpoints, sizeof breakpoints, "%u", count);
        print_log(
            "stoky~: freq %s is above the highest pitch of %s breakpoints, %s Hz: every "
            "duration stays at 2 samples; send fewer breakpoints or a lower freq",
            asked, breakpoints, highest, log_notice);
    }
    pitch_in_range = in_range;
    pitch_count = count;
}

void stoky_waveform::carry_notices(const stoky_waveform& before) {
    duration_walk_stable = before.duration_walk_stable;
    pitch_in_range = before.pitch_in_range;
    pitch_count = before.pitch_count;
}
