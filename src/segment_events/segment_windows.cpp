/*
 * Builds the JSON bodies of track, screen and identify reports and posts them over HTTPS. Each
 * public call makes its body first, from the settings, the cached IP address and device
 * information, and the application and screen callbacks, and then waits in post(), which they
 * share. The caches are filled by init(), so a report made earlier carries an empty address and
 * null device fields. Nothing is sent until setSettings() has supplied a host and a write key.
 * Failed reports are not repeated.
 */
#include "segment_events/segment_windows.h"

#include "bloc/app_bloc.h"
#include "loggers/log_output.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QLocale>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTimeZone>
#include <QCoreApplication>
#include <QUrl>

namespace segment_events {

namespace {

void print(const QString& line) { loggers::printLine(line); }

Json text(const QString& s) { return Json(s.toStdString()); }

// Keeps the key in the report with a null value while the device information has not been read, so
// the shape of the context stays the same.
Json nullable(const std::optional<DeviceInfo>& d, const std::function<Json(const DeviceInfo&)>& f) {
  return d ? f(*d) : Json();
}

// The text of a property, empty when it is absent, null or no text.
Json propertyText(const Json& properties, const char* key) {
  if (properties.is_object()) {
    const auto it = properties.find(key);
    if (it != properties.end() && it->is_string()) return *it;
  }
  return Json("");
}

// Null, arrays and plain values become {}, so "properties" is an object in each body.
Json orEmptyObject(const Json& j) { return j.is_object() && !j.empty() ? j : Json::object(); }

}  // namespace

AnalyticsSettings analyticsSettingsFromEnvironment() {
  return {qEnvironmentVariable("KQ_ANALYTICS_HOST"), qEnvironmentVariable("KQ_ANALYTICS_WRITE_KEY"),
          qEnvironmentVariable("KQ_ANALYTICS_SETTINGS_URL")};
}

SegmentWindows& SegmentWindows::getInstance() {
  // Created on first use and never deleted, so coroutines that still hold a pointer to it at exit
  // do not lose it to static destruction.
  static SegmentWindows* instance = [] {
    auto* s = new SegmentWindows();
    // A moment later, as the application runs on: the first reports may go without.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      // Must be queued, not called: init() comes back to getInstance(), which would re-enter the
      // initialisation of this static before it has finished. Without an application object
      // nothing is queued, and the caches stay empty until init() or the readers are called.
      QMetaObject::invokeMethod(app, [] { init(); }, Qt::QueuedConnection);
    }
    return s;
  }();
  return *instance;
}

void SegmentWindows::init() {
  getIpAddress();
  getInstance().readDeviceInfo();
}

void SegmentWindows::getIpAddress() { getInstance().readIpAddress(); }

SegmentWindows::SegmentWindows(std::unique_ptr<DeviceInfoReader> reader)
    : reader_(std::move(reader)),
      appInfo_([]() -> std::optional<AppInfo> {
        const bloc::PackageInfo& p = bloc::AppBloc::packageInfo();
        // An unnamed, unversioned package counts as unknown; appInfo() then supplies empty texts.
        if (p.version.isEmpty() && p.appName.isEmpty()) return std::nullopt;
        return AppInfo{p.appName, p.packageName, p.version, p.buildNumber};
      }),
      screen_([] { return QSizeF(); }) {}

void SegmentWindows::readIpAddress() {
  const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
  QString last;
  bool ok = !interfaces.isEmpty();
  for (const QNetworkInterface& i : interfaces) {
    const QList<QNetworkAddressEntry> entries = i.addressEntries();
    if (entries.isEmpty()) {
      ok = false;
      break;
    }
    last = entries.first().ip().toString();
  }
  if (!ok) {
    print(QStringLiteral("SegmentWindows: getIpAddress not found"));
    return;
  }
  ip_ = last;
}

void SegmentWindows::readDeviceInfo() {
  // A null reader is allowed and leaves the device unknown. A reader that returns nothing clears
  // what was read before.
  if (reader_) device_ = reader_->read();
}

AppInfo SegmentWindows::appInfo() const {
  const std::optional<AppInfo> info = appInfo_ ? appInfo_() : std::nullopt;
  return info.value_or(AppInfo{});
}

// Describes the present state afresh on each call: callbacks, locale and time zone are asked
// again, while the address and the device come from the caches. Only "email", "firstName" and
// "lastName" are taken from properties; other members do not reach the context.
Json SegmentWindows::context(const QString& userId, const Json& properties) const {
  const AppInfo app = appInfo();
  const QSizeF size = screen_ ? screen_() : QSizeF();
  Json c = Json::object();
  c["app"] = {{"build", text(app.buildNumber)},
              {"name", text(app.appName)},
              {"namespace", text(app.packageName)},
              {"version", text(app.version)}};
  c["device"] = {{"manufacturer", kDeviceManufacturer},
                 {"model", nullable(device_, [](const DeviceInfo& d) { return text(d.computerName); })},
                 {"type", kDeviceType}};
  c["ip"] = text(ip_);
  c["library"] = {{"name", "http"}};
  c["locale"] = text(QLocale::system().name());
  c["network"] = {{"cellular", false}, {"wifi", true}};
  c["os"] = {{"type", kOsType},
             {"name", nullable(device_, [](const DeviceInfo& d) { return text(d.computerName); })},
             {"userName", nullable(device_, [](const DeviceInfo& d) { return text(d.userName); })},
             {"version", nullable(device_, [](const DeviceInfo& d) { return Json(d.majorVersion); })},
             {"buildNumber", nullable(device_, [](const DeviceInfo& d) { return Json(d.buildNumber); })},
             {"platformId", nullable(device_, [](const DeviceInfo& d) { return Json(d.platformId); })},
             {"productName", nullable(device_, [](const DeviceInfo& d) { return text(d.productName); })},
             {"deviceId", nullable(device_, [](const DeviceInfo& d) { return text(d.machineId); })}};
  c["screen"] = {{"height", double(size.height())}, {"width", double(size.width())}};
  const QDateTime now = QDateTime::currentDateTime();
  c["timezone"] = text(now.timeZoneAbbreviation());
  c["traits"] = {{"app_version", text(app.version)},
                 {"email", propertyText(properties, "email")},
                 {"firstName", propertyText(properties, "firstName")},
                 {"id", text(userId)},
                 {"lastName", propertyText(properties, "lastName")}};
  return c;
}

Json SegmentWindows::trackBody(const QString& userId, const QString& event, const Json& properties) const {
  Json b = Json::object();
  b["writeKey"] = text(settings_.writeKey);
  b["userId"] = text(userId);
  b["event"] = text(event);
  b["anonymousId"] = text(userId);
  b["context"] = context(userId, properties);
  b["integrations"] = Json::object();
  b["type"] = "track";
  // The full properties go here, whereas the context above picks out just three of them.
  b["properties"] = orEmptyObject(properties);
  return b;
}

Json SegmentWindows::screenBody(const QString& userId, const QString& name) const {
  Json b = Json::object();
  b["writeKey"] = text(settings_.writeKey);
  b["name"] = text(name);
  b["userId"] = text(userId);
  b["anonymousId"] = text(userId);
  // A screen report has no properties to draw on, so the email and names in its context traits are
  // empty strings.
  b["context"] = context(userId, Json::object());
  b["integrations"] = Json::object();
  b["type"] = "screen";
  b["properties"] = Json::object();
  return b;
}

Json SegmentWindows::identifyBody(const QString& userId, const Json& traits) const {
  Json b = Json::object();
  b["writeKey"] = text(settings_.writeKey);
  b["userId"] = text(userId);
  b["anonymousId"] = text(userId);
  b["context"] = context(userId, traits);
  b["integrations"] = Json::object();
  // Copied from the finished context, so this line must stay below the one that sets it. These
  // traits hold the fixed five members with the bare version; extras such as "phone", and the
  // caller's own "app_version", travel in "properties".
  b["traits"] = b["context"]["traits"];
  b["type"] = "identify";
  b["properties"] = orEmptyObject(traits);
  return b;
}

QCoro::Task<bool> SegmentWindows::track(QString userId, QString event, Json properties) {
  // The body is complete before the first wait, so settings or device information that change
  // during the request do not affect it.
  Json body = trackBody(userId, event, properties);
  const bool ok = co_await post(QStringLiteral("v1/track"), std::move(body), QStringLiteral("SegmentWindows: _trackApi failed, "));
  co_return ok;
}

QCoro::Task<bool> SegmentWindows::screen(QString userId, QString name) {
  Json body = screenBody(userId, name);
  const bool ok = co_await post(QStringLiteral("v1/screen"), std::move(body), QStringLiteral("SegmentWindows: _screenApi failed, "));
  co_return ok;
}

QCoro::Task<bool> SegmentWindows::identify(QString userId, Json traits) {
  Json body = identifyBody(userId, traits);
  const bool ok =
      co_await post(QStringLiteral("v1/identify"), std::move(body), QStringLiteral("SegmentWindows: _identityApi failed, "));
  co_return ok;
}

// Sends one body and gives true only for status 200. The instance must outlive the request,
// because the counter is touched again after the wait.
QCoro::Task<bool> SegmentWindows::post(QString path, Json body, QString failureLine) {
  // Without a configured host and key there is nowhere, and no one, to report to.
  if (settings_.host.isEmpty() || settings_.writeKey.isEmpty()) co_return false;
  const QUrl url(QStringLiteral("https://") + settings_.host + u'/' + path);
  // The scheme is fixed above, so this mainly catches a host text that does not parse: one with a
  // stray space, for instance, makes the URL invalid.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
    print(failureLine + QStringLiteral("not an HTTPS address: ") + url.toString());
    co_return false;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
  // Without an override, Qt's default TLS configuration applies.
  if (ssl_) request.setSslConfiguration(*ssl_);
  // The access manager would keep a finished reply until its own destruction; owning it here frees
  // it on each way out.
  std::unique_ptr<QNetworkReply> reply(nam_.post(request, QByteArray::fromStdString(body.dump())));
  // Counted only around the wait, so reports refused by the checks above never show in inFlight().
  ++inFlight_;
  co_await qCoro(reply.get()).waitForFinished();
  --inFlight_;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) {  // no answer at all: the connection or the request failed
    print(failureLine + reply->errorString());
    co_return false;
  }
  // Other statuses, such as 400 or 500, give false without a printed line.
  co_return status == 200;
}

}  // namespace segment_events
