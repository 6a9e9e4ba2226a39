#pragma once
// The SETTINGS hub: one row per settings page, and the developer-options row while
// request logging is on. While the hub lives, Ctrl+D or Meta+D anywhere in the program
// switches request logging, so the row comes and goes with it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;
class DrawerMenuItem;

namespace logging {
class LoggingBloc;
}

namespace settings_hub {

struct SettingsScreenPorts {
  // The analytics event of a row, reported before its page opens.
  std::function<void(const QString& event)> track;
  // Pushes a page over the hub (its back button returns here).
  std::function<void(const QString& location)> push;
};

struct SettingsEntry {
  const char* icon;
  const char* text;
  const char* event;
  const char* location;
};

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // The rows in their order; the last one shows only while request logging is on.
  static const std::vector<SettingsEntry>& entries();

  SettingsScreen(logging::LoggingBloc* loggingBloc, SettingsScreenPorts ports, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // The rows now shown, by their texts (tests and diagnostics).
  QStringList shownEntries() const;
  DrawerMenuItem* row(const QString& text) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showDeveloperRow(bool on);
  void open(const SettingsEntry& entry);

  QPointer<logging::LoggingBloc> loggingBloc_;
  SettingsScreenPorts ports_;
  QVBoxLayout* column_ = nullptr;
  QPointer<DrawerMenuItem> developerRow_;
};

// True for a key-down of D with Control or Meta held (Shift and Alt are not looked at;
// a held key's repeats count).
bool isLoggingShortcut(const class QKeyEvent& event);

}  // namespace settings_hub
