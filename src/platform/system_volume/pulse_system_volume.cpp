/*
 * Follows and sets the volume of the sound server's default output, lists its outputs, and applies
 * a chosen input volume to this process's own record streams. A PulseAudio thread drives the
 * connection: once ready it subscribes to events, and each event triggers fresh readings whose
 * callbacks update the shared state. Public methods take the loop's lock to touch that state,
 * while signals and log lines are queued to the object's thread. A lost or refused connection is
 * tried again every second, and settings made meanwhile are kept and applied later.
 */
#include "platform/system_volume/pulse_system_volume.h"

#include "loggers/app_logger.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <QByteArray>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace platform::system_volume {

namespace {

// Volumes amplified above the norm read as 1.0.
double fractionOf(pa_volume_t v) { return std::clamp(double(v) / double(PA_VOLUME_NORM), 0.0, 1.0); }
// The norm is 65536, so 0.5 gives 32768, and 1.7 is clamped to 1.0 and gives 65536.
pa_volume_t volumeOf(double fraction) {
  return pa_volume_t(std::lround(std::clamp(fraction, 0.0, 1.0) * double(PA_VOLUME_NORM)));
}
// The server may round a volume it was given by a step or two.
bool sameVolume(pa_volume_t a, pa_volume_t b) { return (a > b ? a - b : b - a) <= 2; }

}  // namespace

// Everything below runs with the threaded main loop's lock held: in the loop's own
// callbacks, or after the object's thread took the lock.
struct PulseSystemVolume::Impl {
  PulseSystemVolume* owner = nullptr;
  QByteArray clientName;
  QByteArray pid = QByteArray::number(qint64(::getpid()));
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* retry = nullptr;
  bool stopping = false;
  // True from a loss until the next ready connection; it keeps the log to one line per loss.
  bool down = false;

  QByteArray defaultSink;
  bool haveSinkVolume = false;
  // The volume of each channel as last read; setSink scales it, so the balance between channels is
  // kept.
  pa_cvolume sinkVolume{};
  // The last output volume read or set here. It survives a lost connection, so a different volume
  // found after reconnecting is announced as a change.
  std::optional<double> known;
  // How many settings this object sent. The server answers in order, so an answer to a
  // reading sent before the latest setting is out of date (a later reading follows);
  // one sent after it shows the setting, or a change made elsewhere since.
  quint64 settingsSent = 0;
  std::optional<pa_volume_t> wantedOutput;  // set before the default output was known
  // The input volume asked for, kept so that record streams opened later, or after a reconnect,
  // receive it too.
  std::optional<double> appInput;

  std::optional<QList<OutputDevice>> devices;
  bool everConnected = false;
  bool missing = false;

  pa_mainloop_api* api() { return pa_threaded_mainloop_get_api(loop); }

  // Queued, so slots run on the owner's thread and not inside a callback of the sound server's
  // loop.
  void post(double volume) {
    QPointer<PulseSystemVolume> q = owner;
    QMetaObject::invokeMethod(
        owner, [q, volume] { if (q) Q_EMIT q->outputVolumeChanged(volume); }, Qt::QueuedConnection);
  }

  void postDevices() {
    QPointer<PulseSystemVolume> q = owner;
    QMetaObject::invokeMethod(
        owner, [q] { if (q) Q_EMIT q->outputDevicesChanged(); }, Qt::QueuedConnection);
  }

  // Log lines are written on the object's thread (the loggers are Qt objects).
  void log(const QString& line) {
    QMetaObject::invokeMethod(owner, [line] { app_logger::Log::d(line); }, Qt::QueuedConnection);
  }

  // Gives up only our reference to the operation; the request still runs and its callback still
  // comes. A null operation, from a request that could not be sent, is accepted.
  static void drop(pa_operation* op) {
    if (op) pa_operation_unref(op);
  }

  void connect() {
    context = pa_context_new(api(), clientName.constData());
    if (!context) {
      noteMissing();
      scheduleRetry();
      return;
    }
    pa_context_set_state_callback(context, &Impl::onState, this);
    pa_context_set_subscribe_callback(context, &Impl::onEvent, this);
    // With no autospawn the library does not start a sound server of its own; a refusal here leads
    // to the same retry as a later failure.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      noteMissing();
      dropContext();
      scheduleRetry();
    }
  }

  // Reported at most once, and only before the first successful connection: a server lost later
  // does not count as missing. The devices signal prompts the owner to ask again.
  void noteMissing() {
    if (everConnected || missing) return;
    missing = true;
    postDevices();
  }

  void dropContext() {
    if (!context) return;
    // The callbacks go first because disconnecting moves the context to the terminated state,
    // which would otherwise call onState and start the failure handling again.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  void scheduleRetry() {
    // At most one timer is pending, however many failures ask for one, and none is started during
    // destruction.
    if (stopping || retry) return;
    timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, 1000 * 1000);
    retry = api()->time_new(api(), &tv, &Impl::onRetry, this);
  }

  static void onRetry(pa_mainloop_api* a, pa_time_event* e, const timeval*, void* self) {
    auto* d = static_cast<Impl*>(self);
    // The pointer must be cleared along with the event, or scheduleRetry would take the spent
    // timer for a pending one and never arm another.
    a->time_free(e);
    d->retry = nullptr;
    if (!d->stopping) d->connect();
  }

  static void onState(pa_context* c, void* self) {
    auto* d = static_cast<Impl*>(self);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY: {
        d->down = false;
        d->everConnected = true;
        // Server events reveal a new default sink, sink events a changed volume or device list,
        // and source output events a new record stream.
        drop(pa_context_subscribe(
            c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
            nullptr, nullptr));
        d->readServer();
        d->listSinks();
        d->applyAppInput(PA_INVALID_INDEX);
        break;
      }
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        if (d->stopping) break;
        // Once per loss, not at every retry.
        if (!d->down)
          d->log(QStringLiteral("SystemVolume: no sound server: ") + QString::fromUtf8(pa_strerror(pa_context_errno(c))));
        d->down = true;
        d->noteMissing();
        d->dropContext();
        // With the sink forgotten, a volume set while disconnected is parked in wantedOutput until
        // the next reading.
        d->defaultSink.clear();
        d->haveSinkVolume = false;
        d->scheduleRetry();
        break;
      default:
        break;
    }
  }

  static void onEvent(pa_context*, pa_subscription_event_type_t t, uint32_t index, void* self) {
    auto* d = static_cast<Impl*>(self);
    const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      d->readServer();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
      // The event's index is not compared with the default sink, so a change to another sink costs
      // a reading that finds nothing new.
      d->readDefaultSink();
      if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) d->listSinks();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT && kind == PA_SUBSCRIPTION_EVENT_NEW) {
      d->applyAppInput(index);
    }
  }

  void readServer() {
    if (context) drop(pa_context_get_server_info(context, &Impl::onServer, this));
  }

  static void onServer(pa_context*, const pa_server_info* i, void* self) {
    auto* d = static_cast<Impl*>(self);
    if (!i) return;
    const QByteArray name = i->default_sink_name ? QByteArray(i->default_sink_name) : QByteArray();
    if (name != d->defaultSink) {
      d->defaultSink = name;
      // The old sink's channel volumes must not be scaled onto the new one, so settings wait until
      // it has been read.
      d->haveSinkVolume = false;
    }
    d->readDefaultSink();
  }

  struct Reading {
    Impl* d;
    quint64 after;  // settings sent before the reading
  };

  void readDefaultSink() {
    if (!context || defaultSink.isEmpty()) return;
    // Owned by the request: onSink deletes it at the end of the answer, or it is deleted below
    // when no request could be made.
    auto* r = new Reading{this, settingsSent};
    pa_operation* op = pa_context_get_sink_info_by_name(context, defaultSink.constData(), &Impl::onSink, r);
    if (op) pa_operation_unref(op);
    else delete r;
  }

  static void onSink(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
    auto* r = static_cast<Reading*>(userdata);
    if (eol != 0) {  // the end of the answer (or its failure): called once
      delete r;
      return;
    }
    Impl* d = r->d;
    // The default may have changed while this answer was under way; a reading of the former sink
    // is dropped.
    if (!i || d->defaultSink != QByteArray(i->name)) return;
    d->sinkVolume = i->volume;
    d->haveSinkVolume = true;
    const pa_volume_t now = pa_cvolume_max(&i->volume);
    if (d->wantedOutput) {
      const pa_volume_t wanted = *d->wantedOutput;
      // Cleared before setSink, which now has the channel volumes it lacked and sends the parked
      // setting. It also sets known, so the user's own choice is not announced as a change.
      d->wantedOutput.reset();
      d->setSink(wanted);
      return;
    }
    // For example, a reading sent after three settings carries 3; if a fourth goes out before the
    // answer, 3 differs from 4 and the answer is ignored.
    if (r->after != d->settingsSent) return;  // out of date: a later setting went after it
    const double fraction = fractionOf(now);
    const bool first = !d->known;
    if (!first && sameVolume(volumeOf(*d->known), now)) return;
    d->known = fraction;
    // The volume found at start is no change.
    if (!first) d->post(fraction);
  }

  struct Listing {
    Impl* d;
    QList<OutputDevice> found;
  };

  void listSinks() {
    if (!context) return;
    // "auto" is the player's own name for whatever the server's default is.
    auto* l = new Listing{this, {OutputDevice{QStringLiteral("auto"), QStringLiteral("Autoselect device")}}};
    pa_operation* op = pa_context_get_sink_info_list(context, &Impl::onSinkListed, l);
    if (op) pa_operation_unref(op);
    else delete l;
  }

  static void onSinkListed(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
    auto* l = static_cast<Listing*>(userdata);
    if (eol == 0) {
      // The prefix makes a sink named "x" the device "pulse/x"; a sink without a description is
      // shown by its name.
      if (i && i->name)
        l->found << OutputDevice{QStringLiteral("pulse/") + QString::fromUtf8(i->name),
                                 QString::fromUtf8(i->description ? i->description : i->name)};
      return;
    }
    // Called once at the end; a failed listing keeps what was known.
    Impl* d = l->d;
    // A positive eol is a normal end and a negative one an error. The first complete listing is
    // always posted, as devices is still empty then.
    if (eol > 0 && d->devices != l->found) {
      d->devices = std::move(l->found);
      d->postDevices();
    }
    delete l;
  }

  void setSink(pa_volume_t target) {
    if (!context || defaultSink.isEmpty() || !haveSinkVolume) {
      // Only the latest parked value survives; onSink sends it once the default sink has been
      // read.
      wantedOutput = target;
      return;
    }
    pa_cvolume cv = sinkVolume;
    // Scaling brings the loudest channel to the target and the others in proportion: 65536 and
    // 32768 with target 32768 become 32768 and 16384.
    pa_cvolume_scale(&cv, target);
    ++settingsSent;
    // Stored before the server answers, so the reading that echoes this setting matches within the
    // tolerance and posts nothing.
    known = fractionOf(target);
    drop(pa_context_set_sink_volume_by_name(context, defaultSink.constData(), &cv, nullptr, nullptr));
  }

  // One record stream (by index) or all of them; only this process's.
  void applyAppInput(uint32_t index) {
    if (!context || !appInput) return;
    if (index == PA_INVALID_INDEX)
      drop(pa_context_get_source_output_info_list(context, &Impl::onSourceOutput, this));
    else
      drop(pa_context_get_source_output_info(context, index, &Impl::onSourceOutput, this));
  }

  static void onSourceOutput(pa_context* c, const pa_source_output_info* i, int eol, void* self) {
    auto* d = static_cast<Impl*>(self);
    // Also skips the end marker that closes each answer, and streams whose volume the server does
    // not let clients change.
    if (eol != 0 || !i || !d->appInput || !i->has_volume || !i->volume_writable) return;
    const char* pid = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // Other programs' record streams, and those that do not state a process id, are left alone.
    if (!pid || d->pid != QByteArray(pid)) return;
    pa_cvolume cv = i->volume;
    pa_cvolume_scale(&cv, volumeOf(*d->appInput));
    drop(pa_context_set_source_output_volume(c, i->index, &cv, nullptr, nullptr));
  }
};

PulseSystemVolume::PulseSystemVolume(const QString& clientName, QObject* parent)
    : SystemVolume(parent), d_(std::make_unique<Impl>()) {
  d_->owner = this;
  d_->clientName = clientName.toUtf8();
  d_->loop = pa_threaded_mainloop_new();
  if (!d_->loop) {
    app_logger::Log::e(QStringLiteral("SystemVolume: no main loop for the sound server"));
    return;
  }
  // The loop's thread starts only after the connection has been set up, so the first callbacks
  // find the owner and context in place.
  pa_threaded_mainloop_lock(d_->loop);
  d_->connect();
  pa_threaded_mainloop_unlock(d_->loop);
  if (pa_threaded_mainloop_start(d_->loop) < 0) {
    app_logger::Log::e(QStringLiteral("SystemVolume: the sound server's thread did not start"));
    pa_threaded_mainloop_lock(d_->loop);
    d_->stopping = true;
    d_->dropContext();
    pa_threaded_mainloop_unlock(d_->loop);
    pa_threaded_mainloop_free(d_->loop);
    // A null loop marks the object as unusable: the public methods test it first and then report
    // nothing known or do nothing.
    d_->loop = nullptr;
  }
}

PulseSystemVolume::~PulseSystemVolume() {
  if (!d_->loop) return;
  pa_threaded_mainloop_lock(d_->loop);
  // Set under the lock, so callbacks that still run before the thread stops neither reconnect nor
  // arm a timer.
  d_->stopping = true;
  if (d_->retry) {
    d_->api()->time_free(d_->retry);
    d_->retry = nullptr;
  }
  d_->dropContext();
  pa_threaded_mainloop_unlock(d_->loop);
  // Must be called without the lock: it waits for the loop's thread to end, and that thread needs
  // the lock to finish.
  pa_threaded_mainloop_stop(d_->loop);
  pa_threaded_mainloop_free(d_->loop);
}

std::optional<double> PulseSystemVolume::outputVolume() const {
  if (!d_->loop) return std::nullopt;
  pa_threaded_mainloop_lock(d_->loop);
  const std::optional<double> v = d_->known;
  pa_threaded_mainloop_unlock(d_->loop);
  return v;
}

bool PulseSystemVolume::isReady() const {
  if (!d_->loop) return false;
  pa_threaded_mainloop_lock(d_->loop);
  // A ready connection is not enough; a volume must also have been read or set.
  const bool ready = d_->context && pa_context_get_state(d_->context) == PA_CONTEXT_READY && d_->known.has_value();
  pa_threaded_mainloop_unlock(d_->loop);
  return ready;
}

std::optional<QList<PulseSystemVolume::OutputDevice>> PulseSystemVolume::outputDevices() const {
  if (!d_->loop) return std::nullopt;
  pa_threaded_mainloop_lock(d_->loop);
  auto v = d_->devices;
  pa_threaded_mainloop_unlock(d_->loop);
  return v;
}

bool PulseSystemVolume::soundServerMissing() const {
  if (!d_->loop) return true;
  pa_threaded_mainloop_lock(d_->loop);
  const bool v = d_->missing;
  pa_threaded_mainloop_unlock(d_->loop);
  return v;
}

void PulseSystemVolume::setOutputVolume(double volume) {
  if (!d_->loop) return;
  pa_threaded_mainloop_lock(d_->loop);
  d_->setSink(volumeOf(volume));
  pa_threaded_mainloop_unlock(d_->loop);
}

void PulseSystemVolume::setAppInputVolume(double volume) {
  if (!d_->loop) return;
  pa_threaded_mainloop_lock(d_->loop);
  // Stored first, so with no record stream open, or no connection, it is applied when one appears.
  d_->appInput = std::clamp(volume, 0.0, 1.0);
  d_->applyAppInput(PA_INVALID_INDEX);
  pa_threaded_mainloop_unlock(d_->loop);
}

std::optional<double> PulseSystemVolume::appInputVolume() const {
  if (!d_->loop) return std::nullopt;
  pa_threaded_mainloop_lock(d_->loop);
  // This is the volume asked for, not one read back from the server.
  const std::optional<double> v = d_->appInput;
  pa_threaded_mainloop_unlock(d_->loop);
  return v;
}

}  // namespace platform::system_volume
