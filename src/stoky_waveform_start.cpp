// The engine a new object starts with: the ring grown by the resize from two
// seed breakpoints, every node on its centre, after one move.
#include "stoky_waveform.h"

#include <iterator>

stoky_waveform::stoky_waveform(float initial_wavelength, int initial_breakpoints,
                               const walk_choice& choice)
    : phase(0.0f),
      avg_wavelength(initial_wavelength),
      interpolation(LINEAR),
      waveshape(FLAT),
      walk{0.1f, 0.1f, 0.7f, 0.4f, GAUSS, GAUSS},
      seeded(false),
      duration_walk_stable(true),
      pitch_in_range(true),
      pitch_count(0) {
    // One real breakpoint and one post-guard: the linear layout.
    nodes.push_back(breakpoint(initial_wavelength, 0.0f, initial_wavelength, 0.0f));
    nodes.push_back(breakpoint(initial_wavelength, 0.0f, initial_wavelength, 0.0f));
    first = nodes.begin();
    current = first;
    end = std::prev(nodes.end());

    choose_walk(choice);
    set_interpolation(CUBIC);
    set_avg_wavelength(initial_wavelength);
    set_num_breakpoints(initial_breakpoints);
    reset_breakpoints();
    move_breakpoints();
}
