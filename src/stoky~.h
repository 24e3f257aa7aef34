// The Pd object stoky~ [-ch N] [FREQ [BREAKPOINTS]]: one message inlet, one
// signal outlet, and N voices (stoky_voices), each a waveform engine, that
// render every signal block, voice k into channel k of the outlet (in Pd
// 0.54 and later; one voice in Pd 0.53). The object only forwards; all
// synthesis lives in the engines. The arguments build every voice at that
// frequency and count.
#ifndef STOKY_TILDE_H
#define STOKY_TILDE_H

#include <m_pd.h>

#include "multichannel.h"

// flext's class_new calls go through multichannel.h, which flags the class
// stoky~ for multichannel outlets where Pd has them. (The Pd with 64-bit
// samples names class_new64 class_new; that name is given back after.)
#undef class_new
#define class_new ::multichannel::class_new_for_flext
#include <flext.h>
#undef class_new
#if PD_FLOATSIZE == 64
#define class_new class_new64
#endif

#include <memory>
#include <vector>

#include "message_rules.h"
#include "stoky_voices.h"

class stoky : public flext_dsp {
    FLEXT_HEADER_S(stoky, flext_dsp, class_setup)

public:
    // What the creation arguments ask for (read_creation_arguments, in
    // message_rules.h). The object keeps it, and "defaults" builds the
    // voices from it again.
    using start = creation;
    // Reads [stoky~ -ch N -h_dist NAME -v_dist NAME -seed N FREQ BREAKPOINTS]
    // with the rules of message_rules.h, for this Pd.
    static start read_arguments(float sample_rate, int argc, const t_atom* argv);

    explicit stoky(const start& at);
    ~stoky() override;

    // The channels of the outlet: one per voice.
    int channels() const { return static_cast<int>(voices->size()); }

protected:
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override;
    bool CbMethodHandler(int inlet, const t_symbol* s, int argc, const t_atom* argv) override;
    bool CbMethodResort(int inlet, const t_symbol* s, int argc, const t_atom* argv) override;
#if PD_FLOATSIZE == 64
    void m_dsp(int n, t_signalvec const* in, t_signalvec const* out) override;
#endif

private:
    static void class_setup(t_classid c);

    // Control messages. Each selector reaches its handler through the flext
    // callback flext_c_<handler>, registered in class_setup. Every message
    // reaches every voice; a list of numbers after a number message (or a
    // bare list, for "freq") sets voice k to the k-th number instead, and
    // the voices beyond the list keep theirs (set_each):
    //
    //   message         handler                    engine call
    //   float, freq f   set_frequency              set_avg_wavelength(sr / f),
    //                                              unless that is no wavelength
    //                                              (frequency_wavelength)
    //   breakpoints n   set_num_breakpoints        set_num_breakpoints(truncate_count(n))
    //   h_step v        set_h_step                 set_step_width(v)
    //   v_step v        set_v_step                 set_step_height(v)
    //   h_pull v        set_h_pull                 set_duration_pull(v)
    //   v_pull v        set_v_pull                 set_amplitude_pull(v)
    //   h_dist name     set_h_dist                 set_duration_distribution(d)
    //   v_dist name     set_v_dist                 set_amplitude_distribution(d),
    //                                              if the name is one (distribution_request);
    //                                              a list of names, one for each voice
    //   seed [n]        set_seed                   set_seed(seed_number(n) + k) for voice k
    //                                              from 0, as -seed; a list, one for each
    //                                              voice; use_shared_stream() alone
    //   reset           reset                      reset()
    //   defaults        restore_defaults           new voices, built from the
    //                                              creation arguments
    //   linear, cubic,  set_interpolation_<mode>   set_interpolation(LINEAR .. SINC)
    //   spline, sinc
    //   flat, sine,     set_waveform_<shape>       set_waveshape(FLAT .. SQUARE)
    //   square
    //   debug n         set_debug                  none: the class-wide flag
    //   table name      set_outbuf                 none: binds a Pd array
    //   redraw          redraw                     draw_cycle() of voice 1, into the array
    //   redraw k        redraw_voice               draw_cycle() of voice k
    //
    // Adding a message: its handler and FLEXT_CALLBACK_* here, a
    // FLEXT_CADDMETHOD_ in class_setup, its rule in message_rules.h if it
    // turns a number into an engine request (and the same rule in the
    // reference renderer, tests/host/stoky_ref.cpp), its box and its line in
    // the help patch's reference, and its selector in the help test's list
    // (tests/patches/test_help.py).
    void set_frequency(float f);
    void set_num_breakpoints(float n);
    void set_h_step(float v);
    void set_v_step(float v);
    void set_h_pull(float v);
    void set_v_pull(float v);
    void set_h_dist(short argc, t_atom* argv);
    void set_v_dist(short argc, t_atom* argv);
    void set_distribution(const char* selector, bool durations, short argc, t_atom* argv);
    void set_seed(short argc, t_atom* argv);
    void set_interpolation(interpolation_t mode);
    void set_interpolation_lin();
    void set_interpolation_cubic();
    void set_interpolation_spline();
    void set_interpolation_sinc();
    void set_waveform(waveshape_t shape);
    void set_waveform_flat();
    void set_waveform_sine();
    void set_waveform_square();
    void set_debug(int on);
    void reset();
    void restore_defaults();
    // Has the engine tell whether the duration walk has left its stable
    // range, and whether the frequency has gone above the highest pitch the
    // ring can play, once the messages in progress are all in (so "h_step 3,
    // h_pull 0.05" is one change, not two). Each is told once as it crosses.
    void check_limits(void*);

    // A list of numbers for one of the number messages, handed out to the
    // voices (from CbMethodResort); false when the selector takes no list
    // or an atom is not a number.
    bool set_each(const t_symbol* s, int argc, const t_atom* argv);

    // Table display.
    void set_outbuf(short argc, t_atom* argv);
    void redraw();
    void redraw_voice(float k);
    void draw(unsigned voice);
    t_garray* bound_array() const;

    // Message callbacks registered with flext, each named flext_c_<handler>
    // and returning true (handled).
    FLEXT_CALLBACK_F(set_frequency)
    // Taken as a float: flext's own float-to-int conversion is undefined for
    // counts beyond the int range.
    FLEXT_CALLBACK_F(set_num_breakpoints)
    FLEXT_CALLBACK_F(set_h_step)
    FLEXT_CALLBACK_F(set_v_step)
    FLEXT_CALLBACK_F(set_h_pull)
    FLEXT_CALLBACK_F(set_v_pull)
    // Any arguments: a wrong kind or count is answered with the choices.
    FLEXT_CALLBACK_V(set_h_dist)
    FLEXT_CALLBACK_V(set_v_dist)
    FLEXT_CALLBACK_V(set_seed)
    FLEXT_CALLBACK(set_interpolation_lin)
    FLEXT_CALLBACK(set_interpolation_cubic)
    FLEXT_CALLBACK(set_interpolation_spline)
    FLEXT_CALLBACK(set_interpolation_sinc)
    FLEXT_CALLBACK(set_waveform_flat)
    FLEXT_CALLBACK(set_waveform_sine)
    FLEXT_CALLBACK(set_waveform_square)
    FLEXT_CALLBACK_I(set_debug)
    FLEXT_CALLBACK(reset)
    FLEXT_CALLBACK(restore_defaults)
    // The list's atom count arrives as an int and is narrowed to short.
    FLEXT_CALLBACK_V(set_outbuf)
    FLEXT_CALLBACK(redraw)
    FLEXT_CALLBACK_F(redraw_voice)
    FLEXT_CALLBACK_T(check_limits)

    // Object state.
    const start created;
    // Replaced whole by "defaults"; messages arrive between audio blocks.
    std::unique_ptr<stoky_voices> voices;
    // The voices the message in progress sets: all, or one for each number
    // of a list.
    stoky_voices::range addressed;
    unsigned instance_number;
    // The name "table" bound, or none.
    const t_symbol* outbuf;
    flext::Timer limits_check;
    // The frequency that each voice's mean wavelength stands for (at the
    // default, the sample rate over 147 samples), for the pitch notice.
    std::vector<float> frequencies;
#if PD_FLOATSIZE == 64
    // The engine renders 32-bit floats; with Pd's 64-bit samples they are
    // rendered here first, into room made when DSP starts.
    std::vector<float> rendered;
#endif

    // Shared by every object of the class.
    static bool debug;
    static unsigned stoky_count;
};

#endif
