#pragma once
// The "Developer Options" page: the request-logging switch and level, the log viewer
// cards, the connection indicators and the seven-day log export. Built again from every
// state of the logging settings; it sends their events and runs the export it is given.

#include "features/logging/data/services/log_export_service.h"
#include "features/logging/presentation/bloc/logging_bloc.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace logging {

// The three flags the page shows, read each time it builds.
struct ConnectionFlags {
  bool callManager = false;
  bool subscriptionManager = false;
  bool browserExtension = false;
  bool operator==(const ConnectionFlags&) const = default;
};

struct LoggingPageSources {
  std::function<ConnectionFlags()> connectionFlags;
  std::function<QCoro::Task<SevenDayExport>()> downloadSevenDays;
  // Shows a message at the bottom of the main window.
  std::function<void(const QString&)> showMessage;
  std::function<void()> back;
};

class LoggingSettingsPage : public QWidget {
  Q_OBJECT
 public:
  LoggingSettingsPage(LoggingBloc* bloc, LoggingPageSources sources, QWidget* parent = nullptr);

  // Sent by the page's controls (tests call them as a user's taps would).
  void downloadSevenDaysLogs();

 Q_SIGNALS:
  // The export finished with this message.
  void exportFinished(const QString& message);

 private:
  void build(const LoggingState& state);
  QCoro::Task<> runExport();

  QPointer<LoggingBloc> bloc_;
  LoggingPageSources sources_;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  bool exporting_ = false;
};

}  // namespace logging
