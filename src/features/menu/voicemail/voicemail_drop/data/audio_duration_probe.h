#pragma once
// How long a local audio file plays, measured by opening it (paused, into no sound
// device) in a media player of its own: the first length the player reports. A file
// the player cannot read, that ends or fails before a length is known, or that gives
// none within the time limit has no length. The player is released on every path.

#include "core/time/clock.h"
#include "platform/media_player/media_player.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace voicemail_drop {

namespace detail {
// Gathers the player's first answer (a length, an error, the end of the item, or the
// time limit) into the one signal the probe waits for.
class ProbeOutcome : public QObject {
  Q_OBJECT
 public:
  void finish(std::optional<qint64> ms) {
    if (done_) return;
    done_ = true;
    Q_EMIT finished(ms);
  }
  bool done() const { return done_; }
 Q_SIGNALS:
  void finished(std::optional<qint64> ms);

 private:
  bool done_ = false;
};
}  // namespace detail

using PlayerFactory = std::function<std::unique_ptr<media::MediaPlayer>(const media::MediaPlayerOptions&)>;

inline constexpr core::time::Millis kProbeLimit{10000};

// The length in milliseconds, or none. `create` defaults to the program's player.
QCoro::Task<std::optional<qint64>> probeDurationMs(QString path, PlayerFactory create = {},
                                                   core::time::Millis limit = kProbeLimit);

}  // namespace voicemail_drop
