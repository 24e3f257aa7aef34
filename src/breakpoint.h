// One breakpoint of the waveform's cycle: its position (a duration in samples
// and an amplitude) and the centre its random walk is pulled toward.
#ifndef STOKY_BREAKPOINT_H
#define STOKY_BREAKPOINT_H

class breakpoint {
public:
    // The range a step keeps a duration in, in samples.
    static constexpr float min_duration = 2.0f;
    static constexpr float max_duration = 16777216.0f;  // 2^24

    breakpoint(float duration, float amplitude);
    breakpoint(float duration, float amplitude, float center_duration, float center_amplitude);

    void set_duration(float d) { duration = d; }
    void set_position(float d, float a) {
        duration = d;
        amplitude = a;
    }
    void set_center_duration(float d) { center_duration = d; }
    void set_center_amplitude(float a) { center_amplitude = a; }

    // Kept as the module's API; the object calls none of these:
    breakpoint();
    void set_amplitude(float a) { amplitude = a; }
    void set_center(float d, float a) {
        center_duration = d;
        center_amplitude = a;
    }

    float get_duration() const { return duration; }
    float get_amplitude() const { return amplitude; }
    float get_center_duration() const { return center_duration; }
    float get_center_amplitude() const { return center_amplitude; }

    // One elastic random step: the duration takes a log-normal factor and a
    // geometric pull toward its centre and stays within [2, 2^24] samples; the
    // amplitude takes a Gaussian step and a linear pull toward its centre and
    // is folded back into [-1, 1]. Draws two deviates, the duration's first.
    void elastic_move(float step_width, float step_height, float duration_pull,
                      float amplitude_pull);
    // The same step with its two deviates already drawn, the duration's first.
    void elastic_move(float step_width, float step_height, float duration_pull,
                      float amplitude_pull, double g1, double g2);

private:
    void step(float step_width, float step_height, float duration_pull, float amplitude_pull,
              double g1, double g2);

    float amplitude;
    float duration;
    float center_amplitude;
    float center_duration;
};

// Reflects a into [-1, 1] at +1 and -1 until it lies in range. Equal bit for
// bit to reflecting pass by pass, wherever that ends, in a constant number of
// steps; values the passes would never bring into range (infinities, NaN, and
// magnitudes where a reflection no longer changes a float) give a defined
// value in range.
float fold_amplitude(float a);

#endif
