/*
 * Opens libmpv at run time and fills a table with the addresses of its functions, looked up by
 * name. The first call to load does all of this while its static is initialised; later calls get
 * the same result, so a failed attempt is not repeated. The table is handed out only when every
 * lookup succeeded. A separate flag records that, so asking whether the library is loaded does not
 * start the load.
 */
#include "platform/media_player/mpv_library.h"

#include "platform/media_player/stepwise_load.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace media::mpv_library {

namespace {

struct Loaded {
  Api api{};
  bool ok = false;
  QString error;
};

std::atomic<bool> isLoaded{false};

template <class F>
bool resolve(void* library, const char* name, F& out, QString& error) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  // Keeps the first missing name; later misses leave the text as it is.
  if (!out && error.isEmpty()) error = QStringLiteral("libmpv has no %1").arg(QLatin1String(name));
  return out != nullptr;
}

Loaded loadOnce() {
  Loaded l;
  void* library = nullptr;
  // Its dependencies first, one at a time (see stepwise_load.h); the load below then
  // adds libmpv alone.
  stepwise::loadDependencies(QStringLiteral(KQ_LIBMPV_SONAME));
  for (const char* name : {KQ_LIBMPV_SONAME, "libmpv.so.2", "libmpv.so"}) {
    // RTLD_NOW makes an unresolved function fail here rather than at a later call; RTLD_LOCAL
    // keeps the library's names out of the symbol lookups of objects loaded afterwards.
    library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library) break;
  }
  if (!library) {
    // Describes the last name tried, not the earlier ones.
    const char* why = ::dlerror();
    l.error = QStringLiteral("libmpv could not be loaded: ") + QString::fromLocal8Bit(why ? why : "not found");
    return l;
  }
  Api& a = l.api;
  bool ok = true;
  ok &= resolve(library, "mpv_create", a.create, l.error);
  ok &= resolve(library, "mpv_initialize", a.initialize, l.error);
  ok &= resolve(library, "mpv_terminate_destroy", a.terminateDestroy, l.error);
  ok &= resolve(library, "mpv_set_option_string", a.setOptionString, l.error);
  ok &= resolve(library, "mpv_set_property", a.setProperty, l.error);
  ok &= resolve(library, "mpv_set_property_string", a.setPropertyString, l.error);
  ok &= resolve(library, "mpv_get_property", a.getProperty, l.error);
  ok &= resolve(library, "mpv_get_property_string", a.getPropertyString, l.error);
  ok &= resolve(library, "mpv_observe_property", a.observeProperty, l.error);
  ok &= resolve(library, "mpv_set_wakeup_callback", a.setWakeupCallback, l.error);
  ok &= resolve(library, "mpv_wait_event", a.waitEvent, l.error);
  ok &= resolve(library, "mpv_command", a.command, l.error);
  ok &= resolve(library, "mpv_free", a.free, l.error);
  ok &= resolve(library, "mpv_free_node_contents", a.freeNodeContents, l.error);
  ok &= resolve(library, "mpv_error_string", a.errorString, l.error);
  // Never unloaded: its threads may outlive any one player.
  l.ok = ok;
  isLoaded = ok;
  return l;
}

}  // namespace

const Api* load(QString* error) {
  // Other threads calling for the first time wait here until the one load has finished.
  static const Loaded l = loadOnce();
  if (!l.ok && error) *error = l.error;
  return l.ok ? &l.api : nullptr;
}

bool loaded() { return isLoaded; }

}  // namespace media::mpv_library
