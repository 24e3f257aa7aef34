#include "multichannel.h"

#include <cstdarg>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace multichannel {

namespace {

// Pd 0.54's flag value; Pd 0.53's header has no name for it.
constexpr int class_multichannel = 0x10;

using set_multiout = void (*)(t_signal** sig, int nchans);

bool looked_up = false;
set_multiout setmultiout = nullptr;

// Pd's own function of that name, wherever the running Pd keeps its
// functions: in pd.dll on Windows, in the process's global scope elsewhere
// (the Pd program exports them to its plug-ins).
void* find_in_pd(const char* function) {
#ifdef _WIN32
    HMODULE pd = GetModuleHandleA("pd.dll");
    if (!pd) pd = GetModuleHandleA(nullptr);
    return pd ? reinterpret_cast<void*>(GetProcAddress(pd, function)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, function);
#endif
}

const char* flagged_class = nullptr;

}  // namespace

bool available() {
    if (!looked_up) {
        setmultiout = reinterpret_cast<set_multiout>(find_in_pd("signal_setmultiout"));
        looked_up = true;
    }
    return setmultiout != nullptr;
}

void make_outlet(t_signal** outlet, int channels) {
    if (available()) setmultiout(outlet, channels);
}

void flag_class(const char* name) { flagged_class = name; }

t_class* class_new_for_flext(t_symbol* name, t_newmethod make, t_method free, size_t size,
                             int flags, int type1, ...) {
    // The argument types, closed by A_NULL, as class_new reads them.
    int types[MAXPDARG + 1] = {};
    types[0] = type1;
    va_list more;
    va_start(more, type1);
    for (int k = 1; k <= MAXPDARG && types[k - 1] != A_NULL; ++k) types[k] = va_arg(more, int);
    va_end(more);
    if (flagged_class && name && std::strcmp(name->s_name, flagged_class) == 0 && available()) {
        flags |= class_multichannel;
    }
    static_assert(MAXPDARG == 5, "class_new's argument types are passed on one by one");
    return class_new(name, make, free, size, flags, static_cast<t_atomtype>(types[0]),
                     static_cast<t_atomtype>(types[1]), static_cast<t_atomtype>(types[2]),
                     static_cast<t_atomtype>(types[3]), static_cast<t_atomtype>(types[4]),
                     static_cast<t_atomtype>(types[5]), A_NULL);
}

}  // namespace multichannel
