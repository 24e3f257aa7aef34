// The waveform engine of one object: one cycle held as a ring of breakpoints
// that takes one elastic random step per cycle, rendered into audio blocks
// and into one-cycle snapshots.
#ifndef STOKY_WAVEFORM_H
#define STOKY_WAVEFORM_H

#include <list>

#include "breakpoint.h"

enum interpolation_t : int { LINEAR = 0, CUBIC = 1, SPLINE = 2, SINC = 3 };
enum waveshape_t : int { FLAT = 0, SINE = 1, SQUARE = 2 };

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
    explicit stoky_waveform(float initial_wavelength = default_wavelength,
                            int initial_breakpoints = default_breakpoints);
    stoky_waveform(const stoky_waveform&) = delete;
    stoky_waveform& operator=(const stoky_waveform&) = delete;

    // Control path (message handling): none of these checks its argument.
    void set_interpolation(interpolation_t mode);
    void set_avg_wavelength(float samples);
    void set_waveshape(waveshape_t shape);
    void set_step_width(float v) { step_width = v; }
    void set_step_height(float v) { step_height = v; }
    void set_duration_pull(float v) { duration_pull = v; }
    void set_amplitude_pull(float v) { amplitude_pull = v; }
    void set_num_breakpoints(int n);

    // Every node on its centre and playback from the first breakpoint at
    // phase 0; draws nothing, keeps the walk parameters, mode and centres.
    void reset();

    // Posts a notice when h_step * h_pull has left [0, 2], where the
    // duration walk settles around the centres, since the last check.
    void check_duration_walk();

    float get_wavelength() const;
    unsigned get_num_breakpoints() const;
    unsigned get_num_guardpoints() const;

    // Audio path: allocate nothing, log nothing.
    void move_breakpoints();
    unsigned get_block(float* out, unsigned n);

    // One cycle from the first breakpoint at time 0, into at most size
    // samples; moves nothing. Returns the number of samples written.
    unsigned get_cycle(float* out, unsigned size) const;

private:
    using node_list = std::list<breakpoint>;
    using position = node_list::iterator;

    unsigned num_pre_guards() const { return interpolation == CUBIC ? 1u : 0u; }
    unsigned num_post_guards() const { return interpolation == CUBIC ? 2u : 1u; }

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

    // Walk parameters, read at every move.
    float step_width;
    float step_height;
    float duration_pull;
    float amplitude_pull;
    // Whether h_step * h_pull lay in [0, 2] at the last check.
    bool duration_walk_stable;

    friend class stoky_waveform_test_access;
};

// What "redraw" leaves in an array of `frames` words: the engine's snapshot
// of one cycle cut to the cycle's whole samples (and to what the snapshot
// holds), then zeros. Moves nothing.
void draw_cycle(const stoky_waveform& w, float* out, unsigned frames);

#endif
