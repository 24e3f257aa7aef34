// The waveform engine of one object: one cycle held as a ring of breakpoints
// that takes one elastic random step per cycle, rendered into audio blocks
// and into one-cycle snapshots. The class is declared here and defined by
// concern, each source one job:
//
//   stoky_waveform_start.cpp     the engine a new object starts with
//   stoky_waveform_ring.cpp      the ring: its guards, centres and reset
//   stoky_waveform_resize.cpp    the ring's resizing ("breakpoints")
//   stoky_waveform_walk.cpp      the walk: the once-per-cycle move, and the
//                                notices on the walk's and the pitch's limits
//   stoky_waveform_render.cpp    the streaming renderer
//   stoky_waveform_snapshot.cpp  the one-cycle snapshot, and what "redraw"
//                                draws of it
#ifndef STOKY_WAVEFORM_H
#define STOKY_WAVEFORM_H

#include <list>

#include "breakpoint.h"
#include "deferred_move.h"
#include "distributions.h"
#include "rand_stream.h"
#include "ring_centres.h"

enum interpolation_t : int { LINEAR = 0, CUBIC = 1, SPLINE = 2, SINC = 3 };

// What a walk draws: the distribution of each axis's steps, and the stream,
// the one shared by every object or a generator of its own seeded with
// `seed` (as srand(seed) seeds glibc's). The default is the shared stream
// with GAUSS on both axes.
struct walk_choice {
    distribution_t duration_distribution = GAUSS;   // h_dist
    distribution_t amplitude_distribution = GAUSS;  // v_dist
    bool seeded = false;
    unsigned seed = 0;
};

class stoky_waveform {
public:
    // The largest ring set_num_breakpoints builds; larger requests are
    // clamped to it with a notice.
    static constexpr int max_breakpoints = 100000;

    // The default object: a mean wavelength of 147 samples (300 Hz at
    // 44.1 kHz) and 8 breakpoints, on their centres after one move. Another
    // wavelength and count build the same ring with those in their place.
    static constexpr float default_wavelength = 147.0f;
    static constexpr int default_breakpoints = 8;
    // The walk's choice is in force from that first move on.
    explicit stoky_waveform(float initial_wavelength = default_wavelength,
                            int initial_breakpoints = default_breakpoints,
                            const walk_choice& choice = walk_choice());
    stoky_waveform(const stoky_waveform&) = delete;
    stoky_waveform& operator=(const stoky_waveform&) = delete;

    // Control path (message handling): none of these checks its argument.
    void set_interpolation(interpolation_t mode);
    void set_avg_wavelength(float samples);
    void set_waveshape(waveshape_t shape);
    void set_step_width(float v) { walk.step_width = v; }
    void set_step_height(float v) { walk.step_height = v; }
    void set_duration_pull(float v) { walk.duration_pull = v; }
    void set_amplitude_pull(float v) { walk.amplitude_pull = v; }
    // The distributions from the next move on (the steps in flight keep the
    // ones they were drawn with).
    void set_duration_distribution(distribution_t d) { walk.duration_distribution = d; }
    void set_amplitude_distribution(distribution_t d) { walk.amplitude_distribution = d; }
    // From the next draw on: a generator of the engine's own, seeded afresh,
    // or the shared stream.
    void set_seed(unsigned seed);
    void use_shared_stream() { seeded = false; }
    // All three at once, as a new engine built with that choice has them.
    void choose_walk(const walk_choice& choice);
    distribution_t get_duration_distribution() const { return walk.duration_distribution; }
    distribution_t get_amplitude_distribution() const { return walk.amplitude_distribution; }
    void set_num_breakpoints(int n);

    // Every node on its centre and playback from the first breakpoint at
    // phase 0; draws nothing, keeps the walk parameters, mode and centres.
    void reset();

    // Posts a notice when h_step * h_pull has left [0, 2], where the
    // duration walk settles around the centres, since the last check.
    void check_duration_walk();
    // Posts a notice when the centre durations have fallen below the
    // durations' floor since the last check, where every duration stays on
    // the floor: the ring cannot play `frequency` (the frequency that the
    // mean wavelength stands for at `sample_rate`) at its pitch; and again
    // when the count has changed while they stay below it.
    void check_pitch(float frequency, float sample_rate);
    // Takes over what the checks above last found from the engine that this
    // one replaces ("defaults"), so that a limit still crossed is not told
    // again.
    void carry_notices(const stoky_waveform& before);

    // Reads the durations, so it completes the pending steps first.
    float get_wavelength();

    // Audio path: allocate nothing, log nothing.
    // The once-per-cycle move, every step taken at once.
    void move_breakpoints();
    // Moves at the end of every cycle, stepping each breakpoint lazily (see
    // move_deferred).
    unsigned get_block(float* out, unsigned n);

    // One cycle from the first breakpoint at time 0, into at most size
    // samples; moves nothing. Returns the number of samples written.
    unsigned get_cycle(float* out, unsigned size);

    // Kept as the module's API; the object calls neither:
    unsigned get_num_breakpoints() const;
    unsigned get_num_guardpoints() const;

private:
    using node_list = std::list<breakpoint>;
    using position = node_list::iterator;

    unsigned num_pre_guards() const { return interpolation == CUBIC ? 1u : 0u; }
    unsigned num_post_guards() const { return interpolation == CUBIC ? 2u : 1u; }

    // N without walking the list.
    unsigned count_breakpoints() const {
        return static_cast<unsigned>(nodes.size()) - num_pre_guards() - num_post_guards();
    }

    // The move's guard copies: the pre-guards take the last breakpoints as
    // played, the first breakpoints the post-guards. Returns the first node
    // that steps.
    position hand_over();
    // The renderer's move: all of the steps' draws are taken now, in the
    // order the steps take them, and kept (deferred_move); each step's
    // arithmetic runs later, before anything reads its breakpoint, with the
    // walk parameters of the move. The steps complete in list order: the
    // first few at once, for the window at first, then one per segment
    // played, which keeps them four breakpoints ahead of playback (a cubic
    // window reads one breakpoint behind its own and two ahead, and the two
    // windows built ahead reach two more). A new centre or mode leaves them
    // pending: the centres of their breakpoints change as each completes,
    // and a guard takes a copy of a breakpoint only once its step is
    // complete. Anything else that reads or changes the ring completes every
    // pending step first. A small ring moves at once.
    void move_deferred();

    void center_breakpoints();
    void reset_breakpoints();
    void set_pre_guardpoints(unsigned n);
    // The pre-guards become copies of the last real breakpoints.
    void refresh_pre_guards();
    void set_post_guardpoints(unsigned n);
    // Halves b; the new breakpoint behind it takes the amplitude halfway to
    // the next. Returns the new breakpoint.
    position split(position b);
    // Joins the breakpoint after b into b, keeping the playback time.
    void merge(position b);
    // One split or merge, each by a scan of the ring; grow and shrink give
    // the same ring as repeating them, in O(log N) per breakpoint.
    void add_breakpoint();
    bool remove_breakpoint();
    void grow(unsigned target_nodes);
    void shrink(unsigned target_nodes);

    void get_block_linear(float* out, unsigned n);
    void get_block_cubic(float* out, unsigned n);
    // Ends segments from cur on while ph lies beyond them; returns where the
    // new segment of cur stops. *moved, if given, is set when the ring moved.
    template <interpolation_t mode>
    float end_segments(float& ph, position& cur, bool* moved = nullptr);
    // Makes window(0) the window of cur's segment, which has just begun,
    // and builds the windows ahead of it if none are.
    void enter_window(position cur);
    // Builds window(k) (k is 0 or 1) for breakpoint b and, where b has a
    // successor in the cycle, window(k + 1) for that, two at once.
    void build_windows(position b, unsigned k);
    unsigned get_cycle_linear(float* out, unsigned size) const;
    unsigned get_cycle_cubic(float* out, unsigned size) const;

    // Playback position: samples into the segment of current.
    float phase;
    float avg_wavelength;

    // The ring, one list: pre-guards, the N real breakpoints [first, end),
    // post-guards from end on. The guards let a segment's window read its
    // neighbours across the end of the cycle without wrapping:
    //
    //   cubic:   [last'] [first ... last] [first+] [first+1+]
    //   linear:          [first ... last] [first+]
    //
    //   last'     the last breakpoint as the cycle just played ended it
    //             (copied at every move and whenever the ring is centred)
    //   first+    the first breakpoints as the next cycle will play them:
    //   first+1+  they step with the others at a move, and the move after
    //             hands their values to first and first+1
    //
    // A segment starts at its breakpoint and lasts its duration; the cubic
    // window of b's segment reads b-1, b, b+1 and b+2.
    node_list nodes;
    position first;
    position end;
    position current;

    interpolation_t interpolation;
    waveshape_t waveshape;

    walk_parameters walk;
    // The stream the walk draws from: `own` while seeded, else the shared one.
    own_stream* source() { return seeded ? &own : nullptr; }
    own_stream own;
    bool seeded;
    // Whether h_step * h_pull lay in [0, 2] at the last check.
    bool duration_walk_stable;
    // Whether the centre durations lay on or above the durations' floor at
    // the last check, and the count they were shared by.
    bool pitch_in_range;
    unsigned pitch_count;

    // The steps of the renderer's last move still to take; it has room for
    // the draws of a move of the ring's size, made when the ring is resized.
    deferred_move in_flight;

    // Counts the changes of the ring that anything but the renderer makes:
    // every one of them bumps it.
    unsigned long ring_changes = 0;
    void ring_changed() { ++ring_changes; }

    // The cubic renderer's windows, kept from block to block in a ring of
    // three: window(0) holds the coefficients of the segment playing, then
    // come those built ahead for the segments after it (never across the end
    // of the cycle, where the move changes the ring). They hold while the
    // ring has changed only by the renderer's own steps since they were
    // built: the steps that playback completes lie beyond every window.
    struct kept_window {
        double coef[4];
        position at;  // the breakpoint whose segment it is
    };
    kept_window windows[3] = {};
    unsigned window_now = 0;         // where window(0) is
    unsigned windows_ahead = 0;      // 0 to 2
    bool windows_kept = false;       // window(0) holds, if the ring has not changed since
    unsigned long windows_seen = 0;  // ring_changes when the last block ended
    kept_window& window(unsigned k) {
        const unsigned i = window_now + k;
        return windows[i < 3 ? i : i - 3];
    }
    void next_window() {
        window_now = window_now < 2 ? window_now + 1 : 0;
        --windows_ahead;
    }
    // Off, the renderers run their scalar loops and build every window on
    // its own (the tests compare).
    bool vector_paths = true;

    friend class stoky_waveform_test_access;
};

// What "redraw" leaves in an array of `frames` words: the engine's snapshot
// of one cycle cut to the cycle's whole samples (and to what the snapshot
// holds), then zeros. Moves nothing.
void draw_cycle(stoky_waveform& w, float* out, unsigned frames);

// The whole samples of a cycle w samples long: w truncated, or 0 when w is
// below 1, not below 2^31, or not a number.
int whole_samples(float w);

#endif
