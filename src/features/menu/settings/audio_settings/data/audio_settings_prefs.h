#pragma once
// The "audioSettings" record in the plain preferences: one JSON object as text. The
// audio settings holder is its only writer. Full writes replace the text; partial
// updates change some keys and keep the rest, one at a time in the order their
// events arrived: a handler takes its place in the queue when its event arrives and
// writes when it is done, and a place given up (the handler ended without writing)
// lets the next one go.

#include "core/json.h"
#include "sip/call_sound_environment.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AudioSettingsPrefs {
 public:
  static inline const QString kKey = QStringLiteral("audioSettings");

  static QCoro::Task<std::optional<QString>> getUserDevicePreference();
  static QCoro::Task<> setUserDevicePreference(QString json);

  // Sets keys of the stored object; throws when the stored text is no JSON object.
  using Change = std::function<void(Json& record)>;

  class Place {
   public:
    Place() = default;
    Place(Place&&) noexcept = default;
    Place& operator=(Place&&) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
    // Waits until every earlier place has written or been given up, then applies the
    // change to the stored record: false when nothing is stored; throws what the
    // change or the decoding threw.
    QCoro::Task<bool> update(Change change);

    struct Entry;
   private:
    friend class AudioSettingsPrefs;
    std::shared_ptr<Entry> entry_;
  };

  // A place in the update queue, taken when an event arrives.
  static Place takePlace();
  // Takes a place and writes at once (in turn).
  static QCoro::Task<bool> update(Change change);

  // Today's local time as the record writes it ("lastUpdated").
  static QString nowText();
};

// The record as the ringing of an incoming call reads it, at each call.
class StoredAudioSettingsPreference final : public sip::AudioSettingsPreference {
 public:
  std::optional<QString> audioSettings() const override;
};
