/*
 * Turns what the signed-in user does into usage reports and hands them to SegmentWindows for
 * posting. A report takes its user from user_ when it is asked for and then runs as a spawned
 * coroutine, so callers neither wait for the network nor learn the result. Track reports also wait
 * for the access token, whose claims join the caller's and the user's properties. A user set later
 * does not change a report already begun.
 */
#include "segment_events/analytics_service.h"

#include "core/coro/lifetime.h"
#include "segment_events/segment_windows.h"
#include "services/client/service_client.h"

namespace segment_events {

namespace {

Json text(const QString& s) { return Json(s.toStdString()); }

// The claims of the current token; empty when there is none or it cannot be read.
QCoro::Task<Json> claims() {
  services::ServiceClient* client = services::ServiceClient::instance();
  if (!client || !client->tokens()) co_return Json::object();
  const QString token = co_await client->tokens()->accessToken();
  if (token.isEmpty()) co_return Json::object();
  // An unreadable token costs the report its claims, not the report itself.
  try {
    co_return services::ServiceClient::parseJwt(token);
  } catch (const std::exception&) {
    co_return Json::object();
  }
}

QString claimText(const Json& claims, const char* key) {
  const auto it = claims.find(key);
  if (it == claims.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

AnalyticsService& AnalyticsService::getInstance() {
  // The analytics platform client is not part of this build: nothing to start here.
  static AnalyticsService instance;
  return instance;
}

void AnalyticsService::initialize(const auth::User& user) { getInstance().setUser(user); }

QCoro::Task<QString> AnalyticsService::getAuthType() {
  const Json c = co_await claims();
  co_return claimText(c, "idp");
}

AnalyticsService::AnalyticsService(SegmentWindows* windows) : windows_(windows) {}

// The shared instance is looked up on use, so constructing a service without an argument does not
// create it.
SegmentWindows& AnalyticsService::windows() const { return windows_ ? *windows_ : SegmentWindows::getInstance(); }

QCoro::Task<Json> AnalyticsService::trackProperties(QString event, QString pageSource,
                                                    std::optional<Json> properties) const {
  // Works on a copy of the caller's properties, and anything but an object counts as none. The
  // assignments below overwrite members of the same name: a caller's "email" gives way to the
  // user's, or to null when no user is set.
  Json props = properties && properties->is_object() ? *properties : Json::object();
  // The user as it stands now: nothing of this instance is read after the wait.
  const std::optional<auth::User> user = user_;
  const Json c = co_await claims();
  props["kqUserId"] = user ? text(user->id) : Json();
  props["email"] = user ? text(user->email) : Json();
  props["role"] = user ? text(user->role) : Json();
  // A missing claim gives an empty string here, whereas a missing user gives null in the members
  // above.
  props["kqCustomerId"] = text(claimText(c, "customerId"));
  props["kqCustomerName"] = user && user->companyName ? text(*user->companyName) : Json();
  if (!pageSource.isEmpty()) props["pageSource"] = text(pageSource);
  if (event == u"login") props["authType"] = text(claimText(c, "idp"));
  co_return props;
}

QCoro::Task<> AnalyticsService::trackLater(QString event, QString pageSource, std::optional<Json> properties) {
  // Copies only: the instance may be asked again while the token is read.
  const QString userId = user_ ? user_->id : QString();
  // Fetched before the wait and used after it, so an injected SegmentWindows must outlive the
  // reports begun with it.
  SegmentWindows* w = &windows();
  const Json props = co_await trackProperties(event, pageSource, properties);
  co_await w->track(userId, event, props);
}

void AnalyticsService::track(QString event, QString pageSource, std::optional<Json> properties) {
  core::spawn(trackLater(std::move(event), std::move(pageSource), std::move(properties)), "analytics track");
}

void AnalyticsService::screen(QString name) {
  const QString userId = user_ ? user_->id : QString();
  // The lambda must capture nothing: its closure is a temporary that is gone while the coroutine
  // still waits, whereas the parameters live in the coroutine's own frame.
  core::spawn([](SegmentWindows* w, QString id, QString n) -> QCoro::Task<> { co_await w->screen(id, n); }(
                  &windows(), userId, std::move(name)),
              "analytics screen");
}

Json AnalyticsService::identifyTraits() const {
  const SegmentWindows& w = windows();
  Json traits = Json::object();
  if (user_) {
    if (!user_->email.isEmpty()) traits["email"] = text(user_->email);
    if (!user_->firstName.isEmpty()) traits["firstName"] = text(user_->firstName);
    if (!user_->id.isEmpty()) traits["id"] = text(user_->id);
    if (!user_->lastName.isEmpty()) traits["lastName"] = text(user_->lastName);
    if (user_->defaultOutboundCallerId) traits["phone"] = text(*user_->defaultOutboundCallerId);
  }
  // The traits rely on context() setting version and build as strings, empty when unknown. Version
  // 2.3.0 with build 41 gives "2.3.0(41)".
  const Json app = w.context(QString(), Json::object())["app"];
  traits["app_version"] = Json(app["version"].get<std::string>() + "(" + app["build"].get<std::string>() + ")");
  return traits;
}

QCoro::Task<> AnalyticsService::identify() {
  const QString userId = user_ ? user_->id : QString();
  core::spawn([](SegmentWindows* w, QString id, Json traits) -> QCoro::Task<> { co_await w->identify(id, traits); }(
                  &windows(), userId, identifyTraits()),
              "analytics identify");
  co_return;
}

}  // namespace segment_events
