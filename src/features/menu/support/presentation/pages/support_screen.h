#pragma once
// The SUPPORT page: an introduction and six tiles, each opening one category of the
// help centre in the system's browser after reporting its own analytics event.

#include "resources/app_style.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <vector>

namespace support {

struct SupportOption {
  Argb color;
  const char* iconPath;
  const char* title;
  const char* path;   // under the help-centre base address
  const char* event;  // the analytics event of the tile
};

struct SupportScreenPorts {
  std::function<void(const QString& event)> track;
  // Opens a link in the system's browser; a link that cannot be opened is not reported.
  std::function<QCoro::Task<>(QString url)> launch;
  // The help-centre base address (the setting KQ_HELP_CENTER_URL).
  std::function<QString()> helpCenterBase;
};

class SupportScreen : public QWidget {
  Q_OBJECT
 public:
  static const std::vector<SupportOption>& options();
  static inline const QString kIntro = QStringLiteral(
      "Find out how to set up, fix problems, and become skilled in using your Kestrelio phone system, explore some "
      "of the most popular articles listed below.");
  // The help-centre base of the program: KQ_HELP_CENTER_URL, else the service's own.
  static QString configuredHelpCenterBase();

  explicit SupportScreen(SupportScreenPorts ports, QWidget* parent = nullptr);
  // As a tap on the tile of that title would.
  void tap(const QString& title);

 private:
  QCoro::Task<> open(QString event, QString url);
  SupportScreenPorts ports_;
};

}  // namespace support
