#pragma once
// Posts one usage report per call to the analytics service's tracking API
// ("v1/track", "v1/screen", "v1/identify") over HTTPS, with a context block that
// describes the application, the computer and the operating system. Reports are
// fire-and-forget: the result says only whether the service answered 200.

#include "core/json.h"
#include "segment_events/device_info.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSizeF>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace segment_events {

struct AnalyticsSettings {
  QString host;              // the API host (and port); requests go to https://host/
  QString writeKey;          // 32 letters and digits; nothing is sent without it
  QString settingsEndpoint;  // for the platform client, which this build leaves out
};

struct AppInfo {
  QString appName;
  QString packageName;
  QString version;
  QString buildNumber;
};

// $KQ_ANALYTICS_HOST, $KQ_ANALYTICS_WRITE_KEY and $KQ_ANALYTICS_SETTINGS_URL.
AnalyticsSettings analyticsSettingsFromEnvironment();

class SegmentWindows {
 public:
  // The process's instance; the first call starts init() without waiting for it.
  static SegmentWindows& getInstance();
  // Reads the IP address, then the device information, into the caches.
  static void init();
  static void getIpAddress();

  explicit SegmentWindows(std::unique_ptr<DeviceInfoReader> reader = std::make_unique<LinuxDeviceInfoReader>());

  void setSettings(AnalyticsSettings settings) { settings_ = std::move(settings); }
  const AnalyticsSettings& settings() const { return settings_; }
  // Where the application information comes from (by default the shell's).
  void setAppInfoSource(std::function<std::optional<AppInfo>()> source) { appInfo_ = std::move(source); }
  // The main window's size in physical pixels (0 x 0 until the shell sets it).
  void setScreenSizeSource(std::function<QSizeF()> source) { screen_ = std::move(source); }
  // TLS settings for the requests (tests trust their own CA here).
  void setSslConfiguration(const QSslConfiguration& c) { ssl_ = c; }

  void readIpAddress();
  void readDeviceInfo();
  const std::optional<DeviceInfo>& deviceInfo() const { return device_; }
  const QString& ipAddress() const { return ip_; }

  // Reports started and not yet answered.
  int inFlight() const { return inFlight_; }

  QCoro::Task<bool> track(QString userId, QString event, Json properties);
  QCoro::Task<bool> screen(QString userId, QString name);
  QCoro::Task<bool> identify(QString userId, Json traits);

  // The bodies, key by key (used by the requests; open for tests).
  Json context(const QString& userId, const Json& properties) const;
  Json trackBody(const QString& userId, const QString& event, const Json& properties) const;
  Json screenBody(const QString& userId, const QString& name) const;
  Json identifyBody(const QString& userId, const Json& traits) const;

 private:
  QCoro::Task<bool> post(QString path, Json body, QString failureLine);
  AppInfo appInfo() const;

  AnalyticsSettings settings_;
  std::unique_ptr<DeviceInfoReader> reader_;
  std::optional<DeviceInfo> device_;
  QString ip_;
  std::function<std::optional<AppInfo>()> appInfo_;
  std::function<QSizeF()> screen_;
  std::optional<QSslConfiguration> ssl_;
  int inFlight_ = 0;
  QNetworkAccessManager nam_;
};

}  // namespace segment_events
