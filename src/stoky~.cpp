#include "stoky~.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "log.h"
#include "message_rules.h"
#include "rand_stream.h"

bool stoky::debug = true;
unsigned stoky::stoky_count = 0;

namespace {

// The object whose creation, message or timer is under way, which Pd ties
// the lines to (a click on such a line in Pd's window finds its box, and Find
// Last Error finds the box of the last error); none while the class is set
// up. Pd runs every object from one thread.
const void* speaker = nullptr;

class speaking {
public:
    explicit speaking(const void* object) : before(speaker) { speaker = object; }
    ~speaking() { speaker = before; }
    speaking(const speaking&) = delete;
    speaking& operator=(const speaking&) = delete;

private:
    const void* before;
};

// The system's lines on Pd's console: errors as Pd's errors, the others at
// its normal level, each against the object that speaks.
void post_line(int level, const char* line) {
    if (level <= log_error) {
        pd_error(speaker, "%s", line);
    } else if (speaker) {
        logpost(speaker, PD_NORMAL, "%s", line);
    } else {
        post("%s", line);
    }
}

void report_out_of_memory() {
    print_log(
        "stoky~: out of memory: the message is not taken, or only in part, and the object plays "
        "on; try fewer breakpoints or a smaller array",
        log_error);
}

// Runs a control step that may allocate. A failure is reported and leaves
// the object as the engine left it (the engine keeps its ring consistent).
template <typename Step>
void allocating(Step step) noexcept {
    try {
        step();
    } catch (...) {
        report_out_of_memory();
    }
}

// flext sets up the DSP of an object as if Pd had given it a main signal
// inlet, so for a class without one it would read the outlet's signal one
// place beyond the list Pd passes. Its set-up is handed the list with a
// stand-in for that inlet, which m_signal ignores.
using dsp_method = void (*)(flext_hdr*, t_signal**);
dsp_method flext_dsp_setup = nullptr;

// In a Pd with multichannel signals the class is flagged as one that makes
// its own outlet (multichannel.h): the outlet is made here first, with a
// channel for each voice, and flext takes it as a plain one whose block
// holds the channels one after the other.
void dsp_without_signal_inlet(flext_hdr* x, t_signal** sp) {
    if (multichannel::available()) {
        multichannel::make_outlet(&sp[0], static_cast<stoky*>(x->data)->channels());
    }
    t_signal* with_inlet[2] = {sp[0], sp[0]};
    flext_dsp_setup(x, with_inlet);
}

void take_over_dsp_setup(t_class* c) {
    t_pd probe = c;  // a method lookup reads only the class
    flext_dsp_setup = reinterpret_cast<dsp_method>(zgetfn(&probe, gensym("dsp")));
    if (!flext_dsp_setup) return;
    class_addmethod(c, reinterpret_cast<t_method>(dsp_without_signal_inlet), gensym("dsp"), A_CANT,
                    A_NULL);
}

}  // namespace

// ---------------------------------------------------------------------------
// Control messages
//
// Each handler's first line is a trace: print_log drops it, it never prints.

void stoky::set_frequency(float f) {
    print_log("set_frequency(%f)", f, log_trace);
    float samples;
    if (!frequency_wavelength(Samplerate(), f, samples, frequencies[addressed.begin])) return;
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned k) {
        w.set_avg_wavelength(samples);
        frequencies[k] = f;
    });
    limits_check.Now();
}

void stoky::set_num_breakpoints(float n) {
    print_log("set_num_breakpoints(%f)", n, log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) {
        allocating([&] { w.set_num_breakpoints(truncate_count(n)); });
    });
    limits_check.Now();
}

void stoky::set_h_step(float v) {
    print_log("set_h_step(%f)", v, log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.set_step_width(v); });
    limits_check.Now();
}

void stoky::set_v_step(float v) {
    print_log("set_v_step(%f)", v, log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.set_step_height(v); });
}

void stoky::set_h_pull(float v) {
    print_log("set_h_pull(%f)", v, log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.set_duration_pull(v); });
    limits_check.Now();
}

void stoky::set_v_pull(float v) {
    print_log("set_v_pull(%f)", v, log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.set_amplitude_pull(v); });
}

bool stoky::set_each(const t_symbol* s, int argc, const t_atom* argv) {
    using handler = void (stoky::*)(float);
    struct number_message {
        const char* selector;
        handler set;
    };
    // A bare list, like a bare number, is "freq".
    static const number_message messages[] = {
        {"freq", &stoky::set_frequency},
        {"list", &stoky::set_frequency},
        {"breakpoints", &stoky::set_num_breakpoints},
        {"h_step", &stoky::set_h_step},
        {"v_step", &stoky::set_v_step},
        {"h_pull", &stoky::set_h_pull},
        {"v_pull", &stoky::set_v_pull},
    };
    const number_message* found = nullptr;
    for (const number_message& m : messages) {
        if (std::strcmp(GetString(s), m.selector) == 0) found = &m;
    }
    if (!found) return false;
    for (int i = 0; i < argc; ++i) {
        if (!IsFloat(argv[i])) return false;
    }
    // The numbers beyond the last voice have none to set.
    const log_once once;
    const unsigned count = std::min(static_cast<unsigned>(argc), voices->size());
    for (unsigned k = 0; k < count; ++k) {
        addressed = {k, k + 1};
        (this->*found->set)(GetFloat(argv[k]));
    }
    addressed = voices->all();
    return true;
}

namespace {

// The one name of a distribution message or flag: a word, or a number (which
// names none). Posts the line of a missing name for any other count.
bool read_distribution(const char* selector, int argc, const t_atom* argv, distribution_t& d) {
    if (argc == 1 && argv[0].a_type == A_SYMBOL) {
        return distribution_request(selector, argv[0].a_w.w_symbol->s_name, d);
    }
    if (argc == 1 && argv[0].a_type == A_FLOAT) {
        char text[float_text_size];
        format_float(argv[0].a_w.w_float, text);
        return distribution_request(selector, text, d);
    }
    distribution_missing(selector, d);
    return false;
}

}  // namespace

void stoky::set_distribution(const char* selector, bool durations, short argc, t_atom* argv) {
    // One name for every voice, or one for each: the k-th atom of a list
    // for voice k.
    const bool each = argc >= 2;
    const unsigned count = each ? std::min(static_cast<unsigned>(argc), voices->size()) : 0;
    const log_once once;
    voices->for_each(
        each ? stoky_voices::range{0, count} : addressed, [&](stoky_waveform& w, unsigned k) {
            distribution_t d =
                durations ? w.get_duration_distribution() : w.get_amplitude_distribution();
            if (!read_distribution(selector, each ? 1 : argc, each ? argv + k : argv, d)) {
                return;
            }
            if (durations) {
                w.set_duration_distribution(d);
            } else {
                w.set_amplitude_distribution(d);
            }
        });
}

void stoky::set_h_dist(short argc, t_atom* argv) { set_distribution("h_dist", true, argc, argv); }

void stoky::set_v_dist(short argc, t_atom* argv) { set_distribution("v_dist", false, argc, argv); }

void stoky::set_seed(short argc, t_atom* argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i].a_type != A_FLOAT) {
            print_log("stoky~: seed needs a number, or nothing for the shared stream: unchanged",
                      log_error);
            return;
        }
    }
    if (argc == 0) {
        voices->for_each(addressed, [](stoky_waveform& w, unsigned) { w.use_shared_stream(); });
    } else if (argc == 1) {
        // As -seed: voice k draws from the seed's k-th successor.
        const unsigned seed = seed_number(argv[0].a_w.w_float);
        voices->for_each(addressed, [&](stoky_waveform& w, unsigned k) { w.set_seed(seed + k); });
    } else {
        const unsigned count = std::min(static_cast<unsigned>(argc), voices->size());
        voices->for_each({0, count}, [&](stoky_waveform& w, unsigned k) {
            w.set_seed(seed_number(argv[k].a_w.w_float));
        });
    }
}

void stoky::check_limits(void*) {
    const speaking as(thisHdr());
    voices->for_each(voices->all(), [&](stoky_waveform& w, unsigned k) {
        w.check_duration_walk();
        w.check_pitch(frequencies[k], Samplerate());
    });
}

void stoky::set_interpolation(interpolation_t mode) {
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) {
        allocating([&] { w.set_interpolation(mode); });
    });
}

void stoky::set_interpolation_lin() {
    print_log("set_interpolation_lin()", log_trace);
    set_interpolation(LINEAR);
}

void stoky::set_interpolation_cubic() {
    print_log("set_interpolation_cubic()", log_trace);
    set_interpolation(CUBIC);
}

void stoky::set_interpolation_spline() {
    print_log("set_interpolation_spline()", log_trace);
    set_interpolation(SPLINE);
}

void stoky::set_interpolation_sinc() {
    print_log("set_interpolation_sinc()", log_trace);
    set_interpolation(SINC);
}

void stoky::set_waveform(waveshape_t shape) {
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.set_waveshape(shape); });
}

void stoky::set_waveform_flat() {
    print_log("set_waveform_flat()", log_trace);
    set_waveform(FLAT);
}

void stoky::set_waveform_sine() {
    print_log("set_waveform_sine()", log_trace);
    set_waveform(SINE);
}

void stoky::set_waveform_square() {
    print_log("set_waveform_square()", log_trace);
    set_waveform(SQUARE);
}

void stoky::set_debug(int on) {
    print_log("set_debug(%d)", on, log_trace);
    debug = on != 0;
}

void stoky::reset() {
    print_log("reset()", log_trace);
    voices->for_each(addressed, [&](stoky_waveform& w, unsigned) { w.reset(); });
}

void stoky::restore_defaults() {
    print_log("restore_defaults()", log_trace);
    const start at = at_sample_rate(created, sys_getsr());
    // New voices, built from them as the first ones were: they draw what a
    // new object draws, and nothing of the old ones is left but what the
    // notices have told. On running out of memory the old ones play on.
    allocating([&] {
        std::unique_ptr<stoky_voices> fresh(new stoky_voices(
            static_cast<unsigned>(at.voices), at.wavelength, at.breakpoints, at.walk));
        for (unsigned k = 0; k < fresh->size(); ++k) (*fresh)[k].carry_notices((*voices)[k]);
        voices.swap(fresh);
        std::fill(frequencies.begin(), frequencies.end(), at.frequency);
        limits_check.Now();
    });
}

stoky::start stoky::read_arguments(float sample_rate, int argc, const t_atom* argv) {
    // Pd's atoms as the rules read them; anything but a number or a word
    // (a pointer) is neither.
    std::vector<creation_atom> atoms;
    atoms.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        if (argv[i].a_type == A_FLOAT) {
            atoms.push_back(
                {creation_atom::number, static_cast<float>(argv[i].a_w.w_float), nullptr});
        } else if (argv[i].a_type == A_SYMBOL) {
            atoms.push_back({creation_atom::word, 0.0f, argv[i].a_w.w_symbol->s_name});
        } else {
            atoms.push_back({creation_atom::other, 0.0f, nullptr});
        }
    }
    return read_creation_arguments(sample_rate, atoms.data(), static_cast<unsigned>(atoms.size()),
                                   multichannel::available(), multichannel::max_channels);
}

// Every message (and a number) comes through here: its lines are the
// object's.
bool stoky::CbMethodHandler(int inlet, const t_symbol* s, int argc, const t_atom* argv) {
    const speaking as(thisHdr());
    return flext_dsp::CbMethodHandler(inlet, s, argc, argv);
}

// A message no method takes, or one whose arguments fit none, in the words
// flext has for it, as an error of the object's.
bool stoky::CbMethodResort(int inlet, const t_symbol* s, int argc, const t_atom* argv) {
    // A list of numbers for one of the number messages: one for each voice.
    if (inlet == 0 && argc >= 2 && s && set_each(s, argc, argv)) return true;
    char line[log_line_size];
    std::snprintf(line, sizeof line,
                  "stoky~: message unhandled - inlet:%d args:%d symbol:%s: ignored; the "
                  "reference in the help lists what each message takes",
                  inlet, argc, s ? GetString(s) : "");
    print_log("%s", line, log_error);
    return false;
}

// ---------------------------------------------------------------------------
// Table display

// The array of the bound name, looked up at each use as Pd's table objects
// do: one deleted and made again under that name is found, and a deleted one
// is never touched.
t_garray* stoky::bound_array() const {
    if (!outbuf) return nullptr;
    return reinterpret_cast<t_garray*>(pd_findbyclass(const_cast<t_symbol*>(outbuf), garray_class));
}

void stoky::set_outbuf(short argc, t_atom* argv) {
    if (argc == 0) {
        print_log(
            "stoky~: missing buffer name: nothing changes; send table with the name of an "
            "array",
            log_error);
        return;
    }
    if (argc != 1) return;
    if (argv[0].a_type == A_FLOAT) {
        char text[float_text_size];
        format_float(argv[0].a_w.w_float, text);
        print_log(
            "stoky~: invalid buffer name: %s is a number, the binding stays; send table "
            "with the name of an array",
            text, log_error);
        return;
    }
    if (argv[0].a_type != A_SYMBOL) return;

    outbuf = argv[0].a_w.w_symbol;
    if (!bound_array()) {
        print_log(
            "stoky~: buffer not valid: there is no array %s, so none is bound; make the "
            "array, then send table again",
            outbuf->s_name, log_error);
        outbuf = nullptr;
    }
}

void stoky::redraw() { draw(0); }

void stoky::redraw_voice(float k) {
    const int voice = truncate_count(k);
    if (voice < 1 || voice > channels()) {
        char asked[float_text_size], line[log_line_size];
        format_float(k, asked);
        std::snprintf(line, sizeof line,
                      "stoky~: redraw %s: no such voice, nothing is drawn; the voices are 1 to %d",
                      asked, channels());
        print_log("%s", line, log_error);
        return;
    }
    draw(static_cast<unsigned>(voice - 1));
}

void stoky::draw(unsigned voice) {
    t_garray* array = bound_array();
    int frames = 0;
    t_word* words = nullptr;
    if (!outbuf) {
        print_log(
            "stoky~: buffer not valid: no array is bound, nothing is drawn; send table with "
            "the name of an array",
            log_error);
        return;
    }
    if (!array || !garray_getfloatwords(array, &frames, &words)) {
        print_log(
            "stoky~: buffer not valid: there is no array %s now, nothing is drawn; make it "
            "again, or send table with another name",
            outbuf->s_name, log_error);
        return;
    }
    const unsigned size = frames > 0 ? static_cast<unsigned>(frames) : 0;
    std::unique_ptr<float[]> cycle(new (std::nothrow) float[size]);
    if (!cycle) {
        report_out_of_memory();
        return;
    }
    draw_cycle((*voices)[voice], cycle.get(), size);
    for (unsigned i = 0; i < size; ++i) words[i].w_float = cycle[i];
    garray_redraw(array);
}

// ---------------------------------------------------------------------------
// Audio

#if PD_FLOATSIZE == 64
void stoky::m_dsp(int n, t_signalvec const*, t_signalvec const*) {
    const speaking as(thisHdr());
    const std::size_t frames = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (rendered.size() < frames) allocating([&] { rendered.resize(frames); });
}

// The block in pieces of the room made at DSP start, each sample widened
// exactly. Without any room (out of memory then) the outlet stays silent.
void stoky::m_signal(int n, t_sample* const*, t_sample* const* out) {
    t_sample* to = out[0];
    const unsigned left = n > 0 ? static_cast<unsigned>(n) : 0;
    const unsigned room = static_cast<unsigned>(std::min<std::size_t>(rendered.size(), UINT_MAX));
    if (room == 0) {
        std::fill(to, to + std::size_t(left) * voices->size(), t_sample(0));
        return;
    }
    // Voice by voice, in order, as the voices render themselves.
    const rand_batch batch;
    for (unsigned k = 0; k < voices->size(); ++k) {
        for (unsigned left_of_voice = left; left_of_voice > 0;) {
            const unsigned count = std::min(left_of_voice, room);
            (*voices)[k].get_block(rendered.data(), count);
            std::copy(rendered.data(), rendered.data() + count, to);
            to += count;
            left_of_voice -= count;
        }
    }
}
#else
void stoky::m_signal(int n, t_sample* const*, t_sample* const* out) {
    voices->get_blocks(out[0], static_cast<unsigned>(n));
}
#endif

// ---------------------------------------------------------------------------
// Creation and release
//
// Their traces, gated by `debug`, are dropped by print_log all the same:
// none ever prints.

stoky::stoky(const start& at)
    : created(built_as(at)),
      voices(new stoky_voices(static_cast<unsigned>(at.voices), at.wavelength, at.breakpoints,
                              at.walk)),
      addressed(voices->all()),
      frequencies(voices->size(), at.frequency) {
    instance_number = stoky_count;
    ++stoky_count;
    if (debug) print_log("stoky~ #%d: Constructor initiated", instance_number, log_trace);
    AddInlet(xlet_any, 1, "control input");
    AddOutlet(xlet_sig, 1, "audio out");
    outbuf = nullptr;
    limits_check.SetCallback(*this, FLEXT_CALL_PRE(check_limits));
    // [stoky~ 20000] is told too.
    limits_check.Now();
    if (debug) print_log("stoky~ #%d: Constructor terminated", instance_number, log_trace);
}

stoky::~stoky() {
    if (debug) print_log("stoky~ #%d: Destructor initiated", instance_number, log_trace);
    --stoky_count;
    if (debug) print_log("stoky~ #%d: Destructor terminated", instance_number, log_trace);
}

flext_obj* stoky::__init__(int argc, t_atom* argv) {
    // flext holds the object Pd made while the C++ object is built.
    const speaking as(flext_obj::m_holder ? &flext_obj::m_holder->obj : nullptr);
    try {
        return new stoky(read_arguments(sys_getsr(), argc, argv));
    } catch (...) {
        // flext takes a null object as a failed creation.
        report_out_of_memory();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Class set-up

// Its first and last lines are traces, which never print.
void stoky::class_setup(t_classid c) {
    print_log("Class constructor beginning", log_trace);

    // Each callback's own signature selects the argument kinds flext converts to.
    FLEXT_CADDMETHOD_(c, 0, "freq", set_frequency);
    FLEXT_CADDMETHOD(c, 0, set_frequency);  // a bare number
    FLEXT_CADDMETHOD_(c, 0, "breakpoints", set_num_breakpoints);
    FLEXT_CADDMETHOD_(c, 0, "h_step", set_h_step);
    FLEXT_CADDMETHOD_(c, 0, "v_step", set_v_step);
    FLEXT_CADDMETHOD_(c, 0, "h_pull", set_h_pull);
    FLEXT_CADDMETHOD_(c, 0, "v_pull", set_v_pull);
    FLEXT_CADDMETHOD_(c, 0, "h_dist", set_h_dist);
    FLEXT_CADDMETHOD_(c, 0, "v_dist", set_v_dist);
    FLEXT_CADDMETHOD_(c, 0, "seed", set_seed);
    FLEXT_CADDMETHOD_(c, 0, "linear", set_interpolation_lin);
    FLEXT_CADDMETHOD_(c, 0, "cubic", set_interpolation_cubic);
    FLEXT_CADDMETHOD_(c, 0, "spline", set_interpolation_spline);
    FLEXT_CADDMETHOD_(c, 0, "sinc", set_interpolation_sinc);
    FLEXT_CADDMETHOD_(c, 0, "flat", set_waveform_flat);
    FLEXT_CADDMETHOD_(c, 0, "sine", set_waveform_sine);
    FLEXT_CADDMETHOD_(c, 0, "square", set_waveform_square);
    FLEXT_CADDMETHOD_(c, 0, "debug", set_debug);
    FLEXT_CADDMETHOD_(c, 0, "table", set_outbuf);
    FLEXT_CADDMETHOD_(c, 0, "redraw", redraw);
    FLEXT_CADDMETHOD_(c, 0, "redraw", redraw_voice);
    FLEXT_CADDMETHOD_(c, 0, "reset", reset);
    FLEXT_CADDMETHOD_(c, 0, "defaults", restore_defaults);
    take_over_dsp_setup(getClass(c));

    print_log("", log_notice);
    print_log("-- stoky~ v%d.%d.%d by the stoky~ developers --", STOKY_VERSION_MAJOR,
              STOKY_VERSION_MINOR, STOKY_VERSION_PATCH, log_notice);
    print_log("stoky~: please report bugs at %s/issues", STOKY_HOMEPAGE_URL, log_notice);

    print_log("Class constructor ending", log_trace);
}

// ---------------------------------------------------------------------------
// Entry point: the only symbol the plug-in exports.

extern "C" void stoky_tilde_setup() {
    set_log_sink(post_line);
    try {
        multichannel::flag_class("stoky~");
        // A DSP class without a signal inlet: Pd refuses a signal cord into
        // the inlet, and a number reaches the "float" method. Creation
        // arguments arrive as they were typed.
        flext_obj::obj_add(false, true, true, false, "stoky", "stoky~", stoky::__setup__,
                           stoky::__init__, &stoky::__free__, A_GIMME, A_NULL);
    } catch (...) {
        report_out_of_memory();
    }
}
