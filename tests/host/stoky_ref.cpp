// Reference renderer for the host tests: plays a script of control messages
// into one or more engines, block by block, the way Pd drives stoky~
// objects, and writes what their outlets would carry.
//
//   stoky_ref [options] SCRIPT SAMPLES
//
//   --objects K    engines, constructed in order 0 .. K-1 (default 1)
//   --arguments K:F:B
//                  engine K built as [stoky~ F B] builds it, by the plug-in's
//                  rules (message_rules.h; 0 stands for an argument not
//                  given); the others as [stoky~]
//   --walk K:H:V:S engine K built with the creation flags -h_dist H -v_dist V
//                  -seed S (S "-": no -seed), by the plug-in's rules
//   --order I,J..  order in which they compute each block (default K-1 .. 0:
//                  Pd computes unconnected objects last created first)
//   --sr R         sample rate that "freq" divides (default 44100)
//   --block B      block size (default 64)
//   --blocks N     blocks rendered (default 16)
//   --no-ftz       leave flush-to-zero and denormals-are-zero off (Pd has
//                  them on)
//
// SCRIPT has one message a line: "BLOCK OBJECT SELECTOR [NUMBER]". The
// messages of block b are applied in file order right before block b is
// rendered; those of block N after the last block. Numbers are read as Pd
// reads them, a double rounded to float, and turned into engine requests by
// the plug-in's own rules (message_rules.h): "freq f" hands sample rate / f to
// the engine unless that is no wavelength, "breakpoints" truncates and
// saturates its count, "h_dist" and "v_dist" take a distribution's name and
// "seed" a number (or nothing: the shared stream). "defaults" builds the
// engine again, as at the start, with its arguments. "cycle F" prints the
// engine's one-cycle snapshot into F samples on stdout as
// "cycle OBJECT W M S0 .. S(M-1)", W the wavelength; "draw F" prints what
// "redraw" leaves in an array of F frames as "drawn OBJECT F S0 .. S(F-1)";
// every value is a hexadecimal float. Selectors the engine has no part in
// ("table", "redraw", "debug") are skipped.
//
// SAMPLES receives float32 little-endian samples, object by object, N * B
// for each.
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "message_rules.h"
#include "stoky_waveform.h"

namespace {

struct message {
    long block;
    int object;
    std::string selector;
    std::string argument;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "stoky_ref: %s\n", why.c_str());
    std::exit(2);
}

float pd_number(const std::string& text) {
    if (text.empty()) fail("missing number");
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

std::vector<message> read_script(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::vector<message> script;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        message m;
        if (!(fields >> m.block)) continue;
        if (!(fields >> m.object >> m.selector)) fail("bad line: " + line);
        fields >> m.argument;
        script.push_back(m);
    }
    return script;
}

struct arguments {
    float frequency = 0.0f;
    float breakpoints = 0.0f;
    walk_choice walk;
};

// "K:F:B" into the arguments of engine K.
void parse_arguments(const std::string& text, std::vector<arguments>& by_object) {
    int k;
    double f, b;
    if (std::sscanf(text.c_str(), "%d:%lf:%lf", &k, &f, &b) != 3 || k < 0) {
        fail("bad --arguments " + text);
    }
    if (by_object.size() <= static_cast<std::size_t>(k)) by_object.resize(k + 1);
    by_object[k].frequency = static_cast<float>(f);
    by_object[k].breakpoints = static_cast<float>(b);
}

// "K:H:V:S" into the walk of engine K: its distributions and seed.
void parse_walk(const std::string& text, std::vector<arguments>& by_object) {
    char h[32], v[32], seed[32];
    int k;
    if (std::sscanf(text.c_str(), "%d:%31[^:]:%31[^:]:%31s", &k, h, v, seed) != 4 || k < 0) {
        fail("bad --walk " + text);
    }
    if (by_object.size() <= static_cast<std::size_t>(k)) by_object.resize(k + 1);
    walk_choice& w = by_object[k].walk;
    distribution_request("-h_dist", h, w.duration_distribution);
    distribution_request("-v_dist", v, w.amplitude_distribution);
    w.seeded = std::strcmp(seed, "-") != 0;
    if (w.seeded) w.seed = seed_number(pd_number(seed));
}

std::unique_ptr<stoky_waveform> make_engine(const arguments& a, float sample_rate) {
    float wavelength = stoky_waveform::default_wavelength;
    int count = stoky_waveform::default_breakpoints;
    frequency_argument(sample_rate, a.frequency, wavelength);
    count_argument(a.breakpoints, count);
    return std::make_unique<stoky_waveform>(wavelength, count, a.walk);
}

std::vector<int> parse_order(const std::string& text) {
    std::vector<int> order;
    std::istringstream fields(text);
    std::string item;
    while (std::getline(fields, item, ',')) order.push_back(std::atoi(item.c_str()));
    return order;
}

unsigned frames_of(const message& m) {
    return static_cast<unsigned>(std::strtoul(m.argument.c_str(), nullptr, 10));
}

void print_samples(const std::vector<float>& samples, unsigned count) {
    for (unsigned i = 0; i < count; ++i) std::printf(" %a", static_cast<double>(samples[i]));
    std::printf("\n");
}

void print_cycle(int object, stoky_waveform& w, unsigned size) {
    std::vector<float> cycle(size);
    const unsigned m = w.get_cycle(cycle.data(), size);
    std::printf("cycle %d %a %u", object, static_cast<double>(w.get_wavelength()), m);
    print_samples(cycle, m);
}

void print_drawn(int object, stoky_waveform& w, unsigned frames) {
    std::vector<float> words(frames);
    draw_cycle(w, words.data(), frames);
    std::printf("drawn %d %u", object, frames);
    print_samples(words, frames);
}

void apply(const message& m, std::unique_ptr<stoky_waveform>& engine, const arguments& created,
           float sample_rate) {
    stoky_waveform& w = *engine;
    const std::string& s = m.selector;
    if (s == "defaults") {
        engine = make_engine(created, sample_rate);
    } else if (s == "freq") {
        const float wavelength = sample_rate / pd_number(m.argument);
        if (valid_wavelength(wavelength)) w.set_avg_wavelength(wavelength);
    } else if (s == "breakpoints") {
        w.set_num_breakpoints(truncate_count(pd_number(m.argument)));
    } else if (s == "h_step") {
        w.set_step_width(pd_number(m.argument));
    } else if (s == "v_step") {
        w.set_step_height(pd_number(m.argument));
    } else if (s == "h_pull") {
        w.set_duration_pull(pd_number(m.argument));
    } else if (s == "v_pull") {
        w.set_amplitude_pull(pd_number(m.argument));
    } else if (s == "h_dist" || s == "v_dist") {
        const bool h = s == "h_dist";
        distribution_t d = h ? w.get_duration_distribution() : w.get_amplitude_distribution();
        if (distribution_request(s.c_str(), m.argument.c_str(), d)) {
            if (h) {
                w.set_duration_distribution(d);
            } else {
                w.set_amplitude_distribution(d);
            }
        }
    } else if (s == "seed") {
        if (m.argument.empty()) {
            w.use_shared_stream();
        } else {
            w.set_seed(seed_number(pd_number(m.argument)));
        }
    } else if (s == "linear") {
        w.set_interpolation(LINEAR);
    } else if (s == "cubic") {
        w.set_interpolation(CUBIC);
    } else if (s == "spline") {
        w.set_interpolation(SPLINE);
    } else if (s == "sinc") {
        w.set_interpolation(SINC);
    } else if (s == "flat") {
        w.set_waveshape(FLAT);
    } else if (s == "sine") {
        w.set_waveshape(SINE);
    } else if (s == "square") {
        w.set_waveshape(SQUARE);
    } else if (s == "reset") {
        w.reset();
    } else if (s == "cycle") {
        print_cycle(m.object, w, frames_of(m));
    } else if (s == "draw") {
        print_drawn(m.object, w, frames_of(m));
    } else if (s != "table" && s != "redraw" && s != "debug") {
        fail("unknown selector " + s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int objects = 1;
    std::vector<int> order;
    std::vector<arguments> created;
    float sample_rate = 44100.0f;
    unsigned block = 64;
    long blocks = 16;
    bool ftz = true;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--objects" && has_value) {
            objects = std::atoi(argv[++i]);
        } else if (a == "--arguments" && has_value) {
            parse_arguments(argv[++i], created);
        } else if (a == "--walk" && has_value) {
            parse_walk(argv[++i], created);
        } else if (a == "--order" && has_value) {
            order = parse_order(argv[++i]);
        } else if (a == "--sr" && has_value) {
            sample_rate = pd_number(argv[++i]);
        } else if (a == "--block" && has_value) {
            block = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (a == "--blocks" && has_value) {
            blocks = std::atol(argv[++i]);
        } else if (a == "--no-ftz") {
            ftz = false;
        } else if (a.rfind("--", 0) == 0) {
            fail("unknown option " + a);
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2 || objects < 1 || block < 1 || blocks < 0) {
        fail(
            "usage: stoky_ref [--objects K] [--arguments K:F:B] [--walk K:H:V:S] [--order I,J..] "
            "[--sr R] [--block "
            "B] [--blocks N] "
            "[--no-ftz] SCRIPT SAMPLES");
    }
    if (order.empty()) {
        for (int k = objects - 1; k >= 0; --k) order.push_back(k);
    }
    for (int k : order) {
        if (k < 0 || k >= objects) fail("order names a missing object");
    }

    // Pd's scheduler thread flushes denormals to zero, on input and output.
    if (ftz) _mm_setcsr(_mm_getcsr() | 0x8040);

    const std::vector<message> script = read_script(paths[0]);
    std::vector<std::unique_ptr<stoky_waveform>> engines;
    if (created.size() > static_cast<std::size_t>(objects)) fail("arguments for a missing object");
    created.resize(objects);
    for (int k = 0; k < objects; ++k) engines.push_back(make_engine(created[k], sample_rate));

    const std::size_t length = static_cast<std::size_t>(blocks) * block;
    std::vector<float> out(length * static_cast<std::size_t>(objects));
    long last_block = blocks;
    for (const message& m : script) {
        if (m.object < 0 || m.object >= objects) fail("message to a missing object");
        if (m.block > last_block) last_block = m.block;
    }
    for (long b = 0; b <= last_block; ++b) {
        for (const message& m : script) {
            if (m.block == b) apply(m, engines[m.object], created[m.object], sample_rate);
        }
        if (b >= blocks) continue;
        for (int k : order) {
            float* dest = out.data() + static_cast<std::size_t>(k) * length +
                          static_cast<std::size_t>(b) * block;
            engines[k]->get_block(dest, block);
        }
    }
    std::fflush(stdout);

    std::FILE* f = std::fopen(paths[1], "wb");
    if (!f || std::fwrite(out.data(), sizeof(float), out.size(), f) != out.size() ||
        std::fclose(f)) {
        fail(std::string("cannot write ") + paths[1]);
    }
    return 0;
}
