#pragma once

namespace core {

// Variables of the process's environment that libraries read as they start. It must run
// first in main(), before any thread exists: setting a variable while another thread reads
// the environment is a data race in the C library (its array of variables can move under
// the reader).
//
// On a desktop without a PipeWire server (PulseAudio alone), the sound libraries probe
// PipeWire anyway and print two "can't load default config client.conf" errors for every
// player or device list they make; PIPEWIRE_DEBUG=0 silences a probe that has nothing to
// say. A PIPEWIRE_DEBUG the user set is kept.
void prepareProcessEnvironment();

}  // namespace core
