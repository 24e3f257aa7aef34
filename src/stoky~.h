// The Pd object stoky~ [FREQ [BREAKPOINTS]]: one message inlet, one signal
// outlet, and a waveform engine that renders every signal block. The object
// only forwards; all synthesis lives in stoky_waveform.
#ifndef STOKY_TILDE_H
#define STOKY_TILDE_H

#include <flext.h>

#include <vector>

#include "stoky_waveform.h"

class array_binding;

class stoky : public flext_dsp {
    FLEXT_HEADER_S(stoky, flext_dsp, class_setup)

public:
    stoky();
    ~stoky() override;

protected:
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override;
#if PD_FLOATSIZE == 64
    void m_dsp(int n, t_signalvec const* in, t_signalvec const* out) override;
#endif

private:
    static void class_setup(t_classid c);

    // Control messages.
    void set_frequency(float f);
    void set_num_breakpoints(float n);
    void set_h_step(float v);
    void set_v_step(float v);
    void set_h_pull(float v);
    void set_v_pull(float v);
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
    // The creation arguments, applied as "freq" and "breakpoints" would be.
    void set_creation_arguments(int argc, const t_atom* argv);
    // Tells whether the duration walk has left its stable range, once the
    // messages in progress are all in (so "h_step 3, h_pull 0.05" is one
    // change, not two).
    void check_duration_walk(void*);

    // Table display.
    void set_outbuf(short argc, t_atom* argv);
    void redraw();
    bool outbuf_valid() const;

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
    FLEXT_CALLBACK(set_interpolation_lin)
    FLEXT_CALLBACK(set_interpolation_cubic)
    FLEXT_CALLBACK(set_interpolation_spline)
    FLEXT_CALLBACK(set_interpolation_sinc)
    FLEXT_CALLBACK(set_waveform_flat)
    FLEXT_CALLBACK(set_waveform_sine)
    FLEXT_CALLBACK(set_waveform_square)
    FLEXT_CALLBACK_I(set_debug)
    FLEXT_CALLBACK(reset)
    // The list's atom count arrives as an int and is narrowed to short.
    FLEXT_CALLBACK_V(set_outbuf)
    FLEXT_CALLBACK(redraw)
    FLEXT_CALLBACK_T(check_duration_walk)

    // Object state.
    stoky_waveform waveform;
    unsigned instance_number;
    array_binding* outbuf;
    flext::Timer walk_check;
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
