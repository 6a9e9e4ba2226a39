#pragma once
// The application-wide holder of the request-logging settings and the entry point of the
// developer tools: loads and stores "logging_settings", applies it to the GraphQL request
// logging, opens the log viewers in windows of their own, zips the newest SIP log when
// another window asks, and answers the calls of the program's other windows.

#include "core/bloc/bloc.h"
#include "core/json.h"
#include "features/logging/data/services/sip_log_service.h"
#include "features/logging/domain/enums/log_viewer_kind.h"
#include "features/logging/presentation/bloc/logging_event.h"
#include "features/logging/presentation/bloc/logging_state.h"

#include <QString>
#include <functional>
#include <optional>

namespace logging {

// Answers one call from another window of the program: method name and arguments.
using WindowMethodHandler = std::function<QString(const QString& method, const Json& arguments)>;

struct LoggingPorts {
  std::function<std::optional<QString>(const QString& key)> readPreference;
  std::function<bool(const QString& key, const QString& value)> writePreference;
  // Opens a second window of the program from its description; false when it could not.
  std::function<bool(const Json& description)> openWindow;
  // Installs the receiver of calls from the program's other windows.
  std::function<void(WindowMethodHandler)> installMethodHandler;

  // Over the program's plain preferences; the window ports stay for the composition.
  static LoggingPorts preferencesOnly();
};



class LoggingBloc : public core::bloc::Bloc<LoggingState> {
  Q_OBJECT
 public:
  static constexpr const char* kPreferenceKey = "logging_settings";
  static constexpr int kInitialContentChars = 200'000;

  explicit LoggingBloc(LoggingPorts ports, SipLogService* service = nullptr, QObject* parent = nullptr);
  ~LoggingBloc() override;

  const LoggingPorts& ports() const { return ports_; }

  // The answer table of calls from other windows.
  QString handleMethodCall(const QString& method, const Json& arguments);

  // The window description of a viewer of the file at path (read now, off nothing: tests
  // and the open handler's worker call it). Throws when the file cannot be read.
  static Json viewerDescription(ViewerKind kind, const QString& path);
  // The first `limit` UTF-16 code units of the file, decoded as UTF-8 with malformed
  // sequences replaced; never ends in half a surrogate pair.
  static QString initialContent(const QByteArray& bytes, int limit = kInitialContentChars);

  // The stored switch and level put into effect without a holder: the program does so
  // at start, so requests are logged as the user left it before any settings page
  // makes the holder.
  static void applyStoredSettings(const LoggingPorts& ports);

  // The view of the settings the settings hub uses: the state, the toggle, the change.
  bool isEnabled() const { return state().isEnabled; }
  void toggle() { add(ToggleLoggingEvent{}); }

 Q_SIGNALS:
  // A viewer window was started (its description) or the SIP zip was made (its path).
  void viewerOpened(const QString& filePath);
  void sipLogsZipped(const QString& zipPath);

 private:
  static std::optional<LoggingState> storedSettings(const LoggingPorts& ports);
  static void apply(const LoggingState& s);
  QCoro::Task<> openViewer(ViewerKind kind);
  void setupMethodCallHandler();

  LoggingPorts ports_;
  SipLogService* service_;
};

}  // namespace logging
