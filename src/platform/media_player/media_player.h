#pragma once
// A sound player: one file or stream at a time, with volume, looping and the
// choice of audio output device. Made by KqMediaPlayer::createMediaPlayer; the
// caller owns it. Everything runs on the thread that created it; the player's
// own threads only wake it up.

#include <optional>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/assets/sound.h"

class KqMediaPlayer;

namespace media {

struct AudioDevice {
  QString name;         // what setAudioDevice takes ("auto", "pulse/alsa_output...")
  QString description;  // what a person reads
  bool operator==(const AudioDevice&) const = default;
};

// The devices of the desktop's sound server ("auto" and "pulse/..."), without the
// ALSA plug-ins the library lists beside them; the list as given when it has none.
QList<AudioDevice> soundServerDevices(const QList<AudioDevice>& devices);

struct MediaPlayerOptions {
  // The audio output driver; empty lets the library choose. "null" plays into
  // nothing at real-time speed (tests, machines without sound).
  QString audioOutput;
  // The folders whose files may be played besides the packaged assets; empty
  // means the application's own data, local-data and cache folders.
  QStringList localFolders;
  // The CA certificates https media is checked against, besides the system's; empty:
  // the system's alone.
  QString tlsCaFile;
};

// The longest https link the library requests as given.
inline constexpr int kMaxUrlLength = 4095;

// Why `uri` may not be played: empty when it is an https URL or a file (a path
// or a file: URL) inside one of `folders` once links are resolved, and the URL is
// no longer than kMaxUrlLength. Anything
// else (another scheme, a file elsewhere, a missing file) gets a message.
QString refusalOf(const QString& uri, const QStringList& folders);

class MediaPlayer : public QObject {
  Q_OBJECT
 public:
  ~MediaPlayer() override;

  // Starts loading `media` (an asset name, a path or a URL); playback begins at
  // once unless `play` is false. False when the player cannot take it (an asset
  // that is not packaged; a URL that is not https; a file outside the
  // application's folders, also reported through errorOccurred); a file that
  // fails to load reports errorOccurred.
  bool open(const Media& media, bool play = true);
  void play();
  void pause();
  void stop();
  void seek(qint64 positionMs);

  void setVolume(double percent);  // 0 to 100
  double volume() const;
  void setLooping(bool loop);
  // The playback speed factor (1.0 normal).
  void setSpeed(double factor);
  double speed() const;

  bool isPlaying() const { return playing_; }
  qint64 positionMs() const;
  qint64 durationMs() const;

  QList<AudioDevice> audioDevices() const;
  bool setAudioDevice(const QString& name);
  QString audioDevice() const;

 Q_SIGNALS:
  void playingChanged(bool playing);
  // The item played to its end (not sent when stopped or looping).
  void completed();
  void errorOccurred(const QString& message);
  void audioDevicesChanged();
  // Where playback is and how long the item is, as the library reports them.
  void positionChanged(qint64 positionMs);
  void durationChanged(qint64 durationMs);
  // The opened item's length, the first time the library knows it (once per open).
  void durationKnown(qint64 durationMs);

 private:
  friend class ::KqMediaPlayer;
  struct Handle;
  MediaPlayer(std::unique_ptr<Handle> handle, QStringList localFolders);
  void drainEvents();
  void setPlaying(bool playing);
  // Loads the opened item from its start, playing or paused.
  bool load(bool playNow);

  std::unique_ptr<Handle> handle_;
  bool playing_ = false;
  bool loaded_ = false;
  bool durationReported_ = false;
  std::optional<qint64> pendingSeekMs_;
  // The item last opened (the checked path or address), played again after its end.
  QByteArray opened_;
  QStringList localFolders_;
};

}  // namespace media
