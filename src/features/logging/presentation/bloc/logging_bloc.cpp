/*
 * Keeps the request-logging settings and serves the log tools, with each action run as an event
 * handler registered in the constructor. A settings change is emitted as the new state, applied to
 * RequestLogging and then queued for saving, while loading runs the other way, from the preference
 * through storedSettings() to emit and apply(). The viewers are opened by a coroutine that finds
 * the file, builds the window description on a pool thread and hands it to the openWindow port.
 * Ports may be empty, so each one is tested before it is called.
 */
#include "features/logging/presentation/bloc/logging_bloc.h"

#include "core/coro/on_pool.h"
#include "features/logging/data/services/log_folders.h"
#include "platform/preferences/preference_store.h"
#include "services/client/request_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace logging {

namespace {

struct ViewerTexts {
  const char* type;
  const char* title;
  const char* noFile;
  const char* opened;
  const char* failed;
};
// Both tables are function statics, so the returned reference stays valid across the suspensions
// in openViewer().
const ViewerTexts& textsOf(ViewerKind kind) {
  static const ViewerTexts sip{"improved_log_viewer", "SIP Log Viewer - ", "No SIP log file found",
                               "Opened SIP log viewer with file path: ", "Error opening SIP log viewer: "};
  static const ViewerTexts app{"improved_app_log_viewer", "App Log Viewer - ", "No app log file found",
                               "Opened App log viewer with file path: ", "Error opening App log viewer: "};
  return kind == ViewerKind::Sip ? sip : app;
}

// NONE leaves the switch and shares the final return with values outside the enum, so an
// unexpected level logs nothing.
services::LoggingLevel requestLevel(LoggingLevelEnum level) {
  switch (level) {
    case LoggingLevelEnum::INFO: return services::LoggingLevel::info;
    case LoggingLevelEnum::WARN: return services::LoggingLevel::warn;
    case LoggingLevelEnum::ERROR: return services::LoggingLevel::error;
    case LoggingLevelEnum::NONE: break;
  }
  return services::LoggingLevel::none;
}

}  // namespace

// Leaves openWindow and installMethodHandler empty: the bloc then installs no handler, and opening
// a viewer ends in the logged error path.
LoggingPorts LoggingPorts::preferencesOnly() {
  LoggingPorts p;
  p.readPreference = [](const QString& key) { return platform::preferences::PreferenceStore::instance().getString(key); };
  p.writePreference = [](const QString& key, const QString& value) {
    return platform::preferences::PreferenceStore::instance().setString(key, value);
  };
  return p;
}

// A null service selects the shared instance. The handlers are registered before the load event is
// added at the end.
LoggingBloc::LoggingBloc(LoggingPorts ports, SipLogService* service, QObject* parent)
    : Bloc(LoggingState{}, parent), ports_(std::move(ports)), service_(service ? service : &SipLogService::instance()) {
  on<LoadLoggingSettingsEvent>([this](const LoadLoggingSettingsEvent&) {
    const std::optional<LoggingState> s = storedSettings(ports_);
    if (!s) return;  // nothing stored: the request logging keeps its own defaults
    emit(*s);
    apply(*s);
  });
  on<ToggleLoggingEvent>([this](const ToggleLoggingEvent& e) {
    // An event without a value inverts the current switch: enabled true becomes false. The level
    // is carried over unchanged by copyWith.
    const LoggingState s = state().copyWith(e.isEnabled.value_or(!state().isEnabled));
    emit(s);
    apply(s);
    // The save event carries no settings; its handler writes whatever state is current when it
    // runs.
    add(SaveLoggingSettingsEvent{});
  });
  on<SetLoggingLevelEvent>([this](const SetLoggingLevelEvent& e) {
    const LoggingState s = state().copyWith(std::nullopt, e.loggingLevel);
    emit(s);
    apply(s);
    add(SaveLoggingSettingsEvent{});
  });
  on<SaveLoggingSettingsEvent>([this](const SaveLoggingSettingsEvent&) {
    if (!ports_.writePreference) return;
    if (!ports_.writePreference(QString::fromLatin1(kPreferenceKey), core::toQString(state().toJson())))
      console(QStringLiteral("Error saving logging settings"));
  });
  on<OpenSipLogViewerEvent>([this](OpenSipLogViewerEvent) -> QCoro::Task<> { return openViewer(ViewerKind::Sip); });
  on<OpenAppLogViewerEvent>([this](OpenAppLogViewerEvent) -> QCoro::Task<> { return openViewer(ViewerKind::App); });
  on<DownloadSipLogsEvent>([this](DownloadSipLogsEvent) -> QCoro::Task<> {
    auto alive = guard();
    const std::optional<QString> path = co_await alive(service_->downloadSipLogsAsZip());
    if (path) {
      console(QStringLiteral("SIP logs downloaded to: ") + *path);
      Q_EMIT sipLogsZipped(*path);
    } else {
      console(QStringLiteral("Failed to download SIP logs"));
    }
  });
  add(LoadLoggingSettingsEvent{});
  setupMethodCallHandler();
}

LoggingBloc::~LoggingBloc() = default;

// Gives nullopt when there is no read port, no stored text, or text that is not a JSON object;
// only the last case is logged, with at most 200 characters of the text.
std::optional<LoggingState> LoggingBloc::storedSettings(const LoggingPorts& ports) {
  const std::optional<QString> text = ports.readPreference ? ports.readPreference(QString::fromLatin1(kPreferenceKey))
                                                           : std::nullopt;
  if (!text) return std::nullopt;
  const std::optional<Json> map = core::parseJson(*text);
  if (!map || !map->is_object()) {
    console(QStringLiteral("Error loading logging settings: ") +
            (map ? QStringLiteral("not a JSON map: ") : QStringLiteral("not valid JSON: ")) + text->left(200));
    return std::nullopt;
  }
  return LoggingState::fromJson(*map);
}

void LoggingBloc::applyStoredSettings(const LoggingPorts& ports) {
  if (const std::optional<LoggingState> s = storedSettings(ports)) apply(*s);
}

// Static because the settings of RequestLogging are global, which lets applyStoredSettings() work
// without a bloc.
void LoggingBloc::apply(const LoggingState& s) {
  services::RequestLogging::setEnabled(s.isEnabled);
  services::RequestLogging::setLevel(requestLevel(s.loggingLevel));
}

void LoggingBloc::setupMethodCallHandler() {
  if (!ports_.installMethodHandler) return;
  try {
    // The installed handler may be called after the bloc is destroyed; the guarded pointer is then
    // null and the call is answered as not implemented.
    QPointer<LoggingBloc> self(this);
    ports_.installMethodHandler([self](const QString& method, const Json& arguments) -> QString {
      if (!self) return QStringLiteral("not implemented");
      return self->handleMethodCall(method, arguments);
    });
  } catch (const std::exception& e) {
    console(QStringLiteral("Error setting up method handler: ") + QString::fromUtf8(e.what()));
  }
}

QString LoggingBloc::handleMethodCall(const QString& method, const Json& arguments) {
  if (method == QLatin1String("download_sip_log")) {
    // The order matters: the key is looked up only once the arguments are known to be an object
    // that contains it.
    const bool hasPath = arguments.is_object() && arguments.contains("filePath") && !arguments["filePath"].is_null();
    if (!hasPath) return QStringLiteral("error: missing file path");
    // The path is not used: the archive is always of the newest SIP log.
    add(DownloadSipLogsEvent{});
    // Success means that the download was queued, not that the zip exists; the outcome comes later
    // through sipLogsZipped or the console.
    return QStringLiteral("success");
  }
  return QStringLiteral("not implemented");
}

// The limit counts UTF-16 units, not characters. With limit 5, four letters and an emoji make 6
// units; the cut leaves the emoji's first half, which is replaced, so the result still has 5
// units.
QString LoggingBloc::initialContent(const QByteArray& bytes, int limit) {
  QString text = QString::fromUtf8(bytes);
  if (text.size() <= limit) return text;
  text.truncate(limit);
  // Half a surrogate pair is no character; the description must stay valid text.
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.back() = QChar(QChar::ReplacementCharacter);
  return text;
}

Json LoggingBloc::viewerDescription(ViewerKind kind, const QString& path) {
  const ViewerTexts& t = textsOf(kind);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path + ": " + f.errorString()).toStdString());
  // 200,000 UTF-16 code units never need more than three bytes each; the rest of a large
  // file is the viewer's to read.
  const QByteArray head = f.read(qint64(kInitialContentChars) * 3 + 4);
  if (f.error() != QFileDevice::NoError) throw std::runtime_error(f.errorString().toStdString());
  Json d = Json::object();
  d["type"] = t.type;
  d["initialContent"] = initialContent(head).toStdString();
  d["filePath"] = path.toStdString();
  d["title"] = (QString::fromLatin1(t.title) + QFileInfo(path).fileName()).toStdString();
  d["frame"] = Json{{"left", 100}, {"top", 100}, {"width", 800}, {"height", 600}};
  d["centre"] = true;
  return d;
}

QCoro::Task<> LoggingBloc::openViewer(ViewerKind kind) {
  auto alive = guard();
  const ViewerTexts& t = textsOf(kind);
  try {
    auto finding = kind == ViewerKind::Sip ? service_->getLatestSipLogFile() : service_->getLatestAppLogFile();
    const std::optional<QString> path = co_await alive(std::move(finding));
    if (!path) {
      console(QString::fromLatin1(t.noFile));
      co_return;
    }
    const QString file = *path;
    // The lambda runs on a pool thread, so it captures copies and calls a static method, touching
    // no member of the bloc.
    auto describe = [kind, file] { return viewerDescription(kind, file); };
    auto describing = core::onPool<Json>(QThreadPool::globalInstance(), std::move(describe));
    const Json description = co_await alive(std::move(describing));
    // A missing port and a refused window are treated alike: both go to the handler below, and
    // viewerOpened is not emitted.
    if (!ports_.openWindow || !ports_.openWindow(description)) throw std::runtime_error("the window could not start");
    console(QString::fromLatin1(t.opened) + file);
    Q_EMIT viewerOpened(file);
  } catch (const core::OwnerGone&) {
    // Passed on instead of being logged as a viewer failure, and caught ahead of the general
    // handler so that it cannot end there.
    throw;
  } catch (const std::exception& e) {
    console(QString::fromLatin1(t.failed) + QString::fromUtf8(e.what()));
  }
}

}  // namespace logging
