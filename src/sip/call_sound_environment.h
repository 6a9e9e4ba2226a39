#pragma once
// What the ringing of an incoming call needs of the application around it: the
// user's stored ring preferences, the main window, and the application's
// lifecycle state. The shell implements these; tests use the manual ones below.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sip {

// The "audioSettings" preference as the audio settings stored it (a JSON object
// in text), none when nothing is stored.
class AudioSettingsPreference {
 public:
  virtual ~AudioSettingsPreference() = default;
  virtual std::optional<QString> audioSettings() const = 0;
};

class ManualAudioSettingsPreference final : public AudioSettingsPreference {
 public:
  std::optional<QString> audioSettings() const override { return value; }
  std::optional<QString> value;
};

// The main window's operations that bring it in front of the user.
class MainWindowControl {
 public:
  virtual ~MainWindowControl() = default;
  virtual bool isMinimized() const = 0;
  virtual void setAlwaysOnTop(bool on) = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void restore() = 0;
};

// Records each operation ("show", "focus", "restore", "alwaysOnTop true"...).
class ManualMainWindow final : public MainWindowControl {
 public:
  bool isMinimized() const override { return minimized; }
  void setAlwaysOnTop(bool on) override { steps << (on ? "alwaysOnTop true" : "alwaysOnTop false"); }
  void show() override { steps << "show"; }
  void focus() override { steps << "focus"; }
  void restore() override {
    steps << "restore";
    minimized = false;
  }
  bool minimized = false;
  QStringList steps;
};

// The application's lifecycle as the desktop reports it. "Detached" means the
// application runs without any window (it is going away).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
QString toString(AppLifecycleState state);  // "AppLifecycleState.resumed"

class AppLifecycleSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~AppLifecycleSource() override = default;
  virtual AppLifecycleState state() const = 0;

 Q_SIGNALS:
  void stateChanged(sip::AppLifecycleState state);
};

class ManualAppLifecycle final : public AppLifecycleSource {
  Q_OBJECT
 public:
  using AppLifecycleSource::AppLifecycleSource;
  AppLifecycleState state() const override { return state_; }
  void setState(AppLifecycleState state) {
    state_ = state;
    Q_EMIT stateChanged(state);
  }

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
};

}  // namespace sip
