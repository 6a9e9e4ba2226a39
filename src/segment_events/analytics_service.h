#pragma once
// What users do, reported for usage analytics: named events, screen views and the
// signed-in user's traits. Adds the user's and the access token's properties and
// hands each call to SegmentWindows without waiting for it.

#include "core/json.h"
#include "entities/auth/user.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace segment_events {

class SegmentWindows;

class AnalyticsService {
 public:
  static AnalyticsService& getInstance();
  // Makes sure the instance exists and keeps the user in it (until the next call).
  static void initialize(const auth::User& user);
  // The "idp" claim of the current access token, empty when absent.
  static QCoro::Task<QString> getAuthType();

  explicit AnalyticsService(SegmentWindows* windows = nullptr);

  void setUser(std::optional<auth::User> user) { user_ = std::move(user); }
  const std::optional<auth::User>& user() const { return user_; }

  void track(QString event, QString pageSource = {}, std::optional<Json> properties = std::nullopt);
  void screen(QString name);
  // Completes once the report has been started.
  QCoro::Task<> identify();

  // The properties a track report carries (open for tests).
  QCoro::Task<Json> trackProperties(QString event, QString pageSource, std::optional<Json> properties) const;
  Json identifyTraits() const;

 private:
  QCoro::Task<> trackLater(QString event, QString pageSource, std::optional<Json> properties);
  SegmentWindows& windows() const;

  SegmentWindows* windows_;
  std::optional<auth::User> user_;
};

}  // namespace segment_events
