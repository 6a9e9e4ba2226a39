// The desktop's address books over libebook, in a module of its own: see the header.
// Every call here blocks; the program calls the entry on a worker thread.

#include "address_book_module.h"

#include <libebook/libebook.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

void setError(char* error, size_t errorSize, const std::string& why) {
  if (!error || errorSize == 0) return;
  const size_t n = why.size() < errorSize - 1 ? why.size() : errorSize - 1;
  std::memcpy(error, why.data(), n);
  error[n] = '\0';
}

// Without a session bus GDBus would try to start one of its own (autolaunch), and the
// desktop has no address-book service to ask anyway.
bool sessionBusKnown() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

// Cancels the pending call once the time is up; ends early when the read is done.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : cancellable_(G_CANCELLABLE(g_object_ref(cancellable))),
        thread_([this, timeout] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, timeout, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
    g_object_unref(cancellable_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

std::string describe(const GError* e) { return e && e->message ? e->message : "unknown error"; }

void readBook(ESource* source, GCancellable* cancellable, KqAddressBookCard card, void* context, int& books) {
  GError* e = nullptr;
  // Not waiting for a book to come online (-1): a remote book offline gives what it keeps,
  // and a local one can report offline where the desktop has no network monitor.
  EClient* client = e_book_client_connect_sync(source, guint32(-1), cancellable, &e);
  if (!client) {
    g_clear_error(&e);
    return;
  }
  EBookQuery* query = e_book_query_any_field_contains("");
  gchar* sexp = e_book_query_to_string(query);
  e_book_query_unref(query);
  GSList* contacts = nullptr;
  const gboolean ok = e_book_client_get_contacts_sync(E_BOOK_CLIENT(client), sexp, &contacts, cancellable, &e);
  g_free(sexp);
  if (ok) {
    ++books;
    for (GSList* l = contacts; l; l = l->next) {
      EVCard* vcard = E_VCARD(l->data);
      // Photos are not imported: leave their (large) values out of the text.
      e_vcard_remove_attributes(vcard, nullptr, EVC_PHOTO);
      e_vcard_remove_attributes(vcard, nullptr, EVC_LOGO);
      gchar* text = e_vcard_to_string(vcard, EVC_FORMAT_VCARD_30);
      if (text) card(context, text, std::strlen(text));
      g_free(text);
    }
  }
  g_clear_error(&e);
  g_slist_free_full(contacts, g_object_unref);
  g_object_unref(client);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kq_contacts_address_book_read(int timeoutMs, KqAddressBookCard card,
                                                                                  void* context, char* error,
                                                                                  size_t errorSize) {
  setError(error, errorSize, "");
  if (!card) return 0;
  if (!sessionBusKnown()) return 0;
  const auto timeout = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1);
  GCancellable* cancellable = g_cancellable_new();
  int books = 0;
  int result = 0;
  {
    Watchdog watchdog(cancellable, timeout);
    GError* e = nullptr;
    // The registry shares the process's session-bus connection, which by default ends
    // the process when the bus goes away: the desktop's bus ending (a session closing
    // under a running client, a test's bus) must not take the softphone with it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &e);
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    ESourceRegistry* registry = bus ? e_source_registry_new_sync(cancellable, &e) : nullptr;
    if (!bus) {
      g_clear_error(&e);  // no bus to reach: no address book
    } else if (!registry) {
      if (g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND)) {
        result = 0;
      } else {
        setError(error, errorSize,
                 g_cancellable_is_cancelled(cancellable) ? "The address book did not answer in time." : describe(e));
        result = -1;
      }
      g_clear_error(&e);
    } else {
      GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
      for (GList* l = sources; l && !g_cancellable_is_cancelled(cancellable); l = l->next) {
        readBook(E_SOURCE(l->data), cancellable, card, context, books);
      }
      g_list_free_full(sources, g_object_unref);
      g_object_unref(registry);
      if (g_cancellable_is_cancelled(cancellable)) {
        setError(error, errorSize, "The address book did not answer in time.");
        result = -1;
      } else {
        result = books;
      }
    }
    if (bus) g_object_unref(bus);
  }
  g_object_unref(cancellable);
  return result;
}
