// Pd's multichannel signals (Pd 0.54 and later) for a plug-in built against
// Pd 0.53's headers, which know nothing of them. The one call they need is
// looked up in the running Pd when the plug-in loads, not linked, so the
// same file loads in Pd 0.53 too, and there every outlet carries one
// channel as before.
//
// What Pd 0.54 changed, and why this is enough:
//
// - A class that makes its own signal outlets says so with the class flag
//   CLASS_MULTICHANNEL (0x10), given to class_new; Pd 0.54 has no call to
//   set it later. For such a class Pd hands the "dsp" method a placeholder
//   for each outlet, which the method replaces by signal_setmultiout with a
//   signal of as many channels as it wants, each of the block's length, one
//   after the other in s_vec. Pd 0.53 ignores flags it does not know, but
//   the flag is given only where the call was found: a Pd that has the flag
//   without the call could not make the outlet.
// - t_signal grew: Pd 0.54's struct begins with s_length (in a union with
//   0.53's s_n: the samples of one channel), s_vec and s_sr, at the same
//   offsets as 0.53's s_n, s_vec and s_sr, and differs only from the fourth
//   field on (0.54's s_nchans sits where 0.53 has s_refcount). The plug-in
//   and flext read only those three first fields, through 0.53's header, so
//   they read them right in either Pd; nothing here reads s_nchans.
#ifndef STOKY_MULTICHANNEL_H
#define STOKY_MULTICHANNEL_H

#include <m_pd.h>

namespace multichannel {

// The most channels a [stoky~] outlet carries.
constexpr int max_channels = 64;

// Looks signal_setmultiout up in the running Pd, once; later calls give
// the first answer. True in Pd 0.54 and later.
bool available();

// The placeholder *outlet that Pd gave the "dsp" method of a flagged class
// becomes a signal of `channels` channels (1 to max_channels). Only where
// available().
void make_outlet(t_signal** outlet, int channels);

// flext creates every class of the plug-in with class_new and the flags it
// knows; stoky~.h routes those calls here (flext's sources are compiled into
// the plug-in). The class named by flag_class(), if any, gets
// CLASS_MULTICHANNEL where available(); every class is otherwise made as
// class_new makes it, with the same argument types (at most MAXPDARG).
t_class* class_new_for_flext(t_symbol* name, t_newmethod make, t_method free, size_t size,
                             int flags, int type1, ...);
void flag_class(const char* name);

}  // namespace multichannel

#endif
