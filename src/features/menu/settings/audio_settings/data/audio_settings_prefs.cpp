/*
 * Reads and writes the settings text in the preference store, and runs partial updates through one
 * process-wide queue of entries. Each Place shares its entry with the queue; filling it with a
 * change or dropping it calls drain(), which works from the front until it meets an entry still
 * undecided. A coroutine whose turn has not come suspends in Turn and is resumed through the event
 * loop. No lock guards the queue, so the calls belong on one thread.
 */
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"

#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "platform/preferences/preference_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <exception>
#include <stdexcept>

using platform::preferences::PreferenceStore;

struct AudioSettingsPrefs::Place::Entry {
  bool given = false;     // the handler ended without writing
  bool hasChange = false;
  bool done = false;
  Change change;
  bool result = false;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
};

namespace {

std::deque<std::shared_ptr<AudioSettingsPrefs::Place::Entry>>& queue() {
  static std::deque<std::shared_ptr<AudioSettingsPrefs::Place::Entry>> q;
  return q;
}

// Reads the text afresh for each change, so a later one builds on the result of the one before. If
// decoding or the change throws, setString is not reached and the old text stays.
bool applyChange(const AudioSettingsPrefs::Change& change) {
  auto& store = PreferenceStore::instance();
  const std::optional<QString> text = store.getString(AudioSettingsPrefs::kKey);
  if (!text) return false;
  std::optional<Json> record = core::parseJson(*text);
  if (!record || !record->is_object()) throw std::runtime_error("the stored audio settings are not a JSON object");
  change(*record);
  store.setString(AudioSettingsPrefs::kKey, core::toQString(*record));
  return true;
}

// With A queued before B, B's change waits while A is undecided; once A is given up, this pops A,
// applies B and posts B's resume. A change may itself drop a place or start an update; the flag
// makes that nested call return, and the outer loop picks up the entry.
void drain() {
  static bool draining = false;
  if (draining) return;
  draining = true;
  auto& q = queue();
  while (!q.empty() && (q.front()->given || q.front()->hasChange)) {
    auto e = q.front();
    q.pop_front();
    if (e->given) continue;
    try {
      e->result = applyChange(e->change);
    } catch (...) {
      e->error = std::current_exception();
    }
    e->done = true;
    e->change = {};
    if (auto h = std::exchange(e->waiter, {})) {
      // Resumed from the loop, not from inside another handler's write.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
  draining = false;
}

struct Turn {
  std::shared_ptr<AudioSettingsPrefs::Place::Entry> e;
  bool await_ready() const noexcept { return e->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { e->waiter = h; }
  bool await_resume() const {
    if (e->error) std::rethrow_exception(e->error);
    return e->result;
  }
};

}  // namespace

QCoro::Task<std::optional<QString>> AudioSettingsPrefs::getUserDevicePreference() {
  co_return PreferenceStore::instance().getString(kKey);
}

QCoro::Task<> AudioSettingsPrefs::setUserDevicePreference(QString json) {
  PreferenceStore::instance().setString(kKey, json);
  co_return;
}

AudioSettingsPrefs::Place AudioSettingsPrefs::takePlace() {
  Place p;
  p.entry_ = std::make_shared<Place::Entry>();
  queue().push_back(p.entry_);
  return p;
}

AudioSettingsPrefs::Place& AudioSettingsPrefs::Place::operator=(Place&& o) noexcept {
  if (this != &o) {
    this->~Place();
    entry_ = std::move(o.entry_);
  }
  return *this;
}

AudioSettingsPrefs::Place::~Place() {
  // An entry that holds a change stays queued when its place goes; only an unused one is given up.
  if (entry_ && !entry_->hasChange) {
    entry_->given = true;
    entry_.reset();
    drain();
  }
}

QCoro::Task<bool> AudioSettingsPrefs::Place::update(Change change) {
  // The local copy keeps the entry alive over the suspension, whatever happens to this Place.
  auto e = entry_;
  if (!e || e->hasChange) throw std::logic_error("AudioSettingsPrefs: a place writes once");
  e->change = std::move(change);
  e->hasChange = true;
  drain();
  // Named: g++ 12 destroys a braced temporary of a co_await expression twice.
  Turn turn{e};
  const bool result = co_await turn;
  co_return result;
}

QCoro::Task<bool> AudioSettingsPrefs::update(Change change) {
  Place p = takePlace();
  const bool result = co_await p.update(std::move(change));
  co_return result;
}

QString AudioSettingsPrefs::nowText() {
  const qint64 us = core::time::clock().nowMicros();
  // Qt's time stops at milliseconds, so the last three digits are added by hand: 1234567 µs gives
  // 1234 ms and a remainder of 567, which ends the text in ".234567".
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000).toLocalTime();
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("%1").arg(us % 1000, 3, 10, QChar(u'0'));
}

std::optional<QString> StoredAudioSettingsPreference::audioSettings() const {
  return platform::preferences::PreferenceStore::instance().getString(AudioSettingsPrefs::kKey);
}
