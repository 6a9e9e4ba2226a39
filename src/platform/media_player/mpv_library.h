#pragma once
// libmpv, loaded the first time a player is made rather than with the program: the
// library brings a few hundred others (the whole codec stack), whose loading is a good
// part of the start and of the memory a signed-in client holds while no sound plays.

#include <mpv/client.h>

#include <QString>

namespace media::mpv_library {

struct Api {
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_terminate_destroy) terminateDestroy;
  decltype(&::mpv_set_option_string) setOptionString;
  decltype(&::mpv_set_property) setProperty;
  decltype(&::mpv_set_property_string) setPropertyString;
  decltype(&::mpv_get_property) getProperty;
  decltype(&::mpv_get_property_string) getPropertyString;
  decltype(&::mpv_observe_property) observeProperty;
  decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
  decltype(&::mpv_wait_event) waitEvent;
  decltype(&::mpv_command) command;
  decltype(&::mpv_free) free;
  decltype(&::mpv_free_node_contents) freeNodeContents;
  decltype(&::mpv_error_string) errorString;
};

// The library's functions, loading it on the first call; none when it cannot be loaded
// (why in error). Thread-safe.
const Api* load(QString* error = nullptr);

// Whether this process has loaded the library.
bool loaded();

}  // namespace media::mpv_library
