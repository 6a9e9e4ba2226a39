#pragma once
// Plumbing between GStreamer's threads and the Qt event loop.

#include "platform/webrtc/media_types.h"

#include <gst/gst.h>

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace webrtc::gst {

// gst_init once per process.
void ensureInitialised();

// Hands work from GStreamer's threads to the thread of a QObject, through its event
// queue. Detaching (before the object goes) makes later posts do nothing, so a
// callback that races with destruction never reaches a dead object.
class Relay {
 public:
  explicit Relay(QObject* target) : target_(target) {}
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
  }
  // Runs fn(target) on the target's thread.
  template <typename T>
  void postTo(std::function<void(T*)> fn) {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    T* t = static_cast<T*>(target_);
    QMetaObject::invokeMethod(target_, [t, fn = std::move(fn)] { fn(t); }, Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
};
using RelayPtr = std::shared_ptr<Relay>;

// Connects a GObject signal whose handler gets the relay; the relay lives as long as
// the connection.
template <typename Handler>
gulong connectRelayed(gpointer instance, const char* signal, Handler handler, const RelayPtr& relay) {
  return g_signal_connect_data(
      instance, signal, G_CALLBACK(handler), new RelayPtr(relay),
      [](gpointer data, GClosure*) { delete static_cast<RelayPtr*>(data); }, GConnectFlags(0));
}
inline Relay& relayOf(gpointer data) { return **static_cast<RelayPtr*>(data); }

// A result that arrives later on the Qt loop, awaited by one coroutine.
template <typename T>
class Pending {
 public:
  void succeed(T value) {
    if (done_) return;
    value_ = std::move(value);
    finish();
  }
  void fail(const QString& error) {
    if (done_) return;
    error_ = error;
    finish();
  }
  bool done() const { return done_; }

  struct Awaiter {
    std::shared_ptr<Pending> p;
    bool await_ready() const noexcept { return p->done_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { p->handle_ = h; }
    T await_resume() {
      if (p->error_) throw WebRtcError(*p->error_);
      return std::move(*p->value_);
    }
  };

 private:
  void finish() {
    done_ = true;
    if (auto h = std::exchange(handle_, {})) h.resume();
  }
  bool done_ = false;
  std::optional<T> value_;
  std::optional<QString> error_;
  std::coroutine_handle<> handle_;
};

template <typename T>
typename Pending<T>::Awaiter operator co_await(std::shared_ptr<Pending<T>> p) {
  return {std::move(p)};
}

// RAII for GStreamer references.
struct GstObjectDeleter {
  void operator()(gpointer p) const {
    if (p) gst_object_unref(p);
  }
};
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectDeleter>;

QString takeString(gchar* text);  // frees text
GstElement* makeElement(const char* factory, const char* name = nullptr);  // throws WebRtcError
// Answers a caps query with `caps` (taken) narrowed by the asker's filter, in the order
// of `caps`.
void answerCapsQuery(GstQuery* query, GstCaps* caps);

}  // namespace webrtc::gst
