#pragma once
// Turns "kestrelio:" links into deep-link events: repeats within 5 s are dropped,
// unknown hosts give nothing, and the main window is shown for every link.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "bloc/app_platform.h"

namespace url_scheme {
class LinkSource;
}

namespace bloc {

// The event a link stands for; none for anything that is not a kestrelio link with
// a known host. Control characters are dropped from the link and from its values.
std::optional<DeepLinkEvent> parseDeepLink(const QString& link);

class DeeplinkManager : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kRepeatWindowSeconds = 5;

  explicit DeeplinkManager(QObject* parent = nullptr);

  // Takes the launch link now and every later link; a link that fails is logged
  // and the next ones still come.
  void initDeepLinks(url_scheme::LinkSource* source);
  void openAppLink(const QString& link);
  void handleDeepLinkRequest(const QString& link);
  // On the monotonic clock, in milliseconds.
  bool isRedundentDeepLink(qint64 nowMs);

  void setShowWindow(std::function<void()> show) { showWindow_ = std::move(show); }
  void setAnalytics(std::function<void(const QString&, const QVariantMap&)> track) { track_ = std::move(track); }

 Q_SIGNALS:
  void deepLinkEvents(const bloc::DeepLinkEvent& event);

 private:
  std::function<void()> showWindow_;
  std::function<void(const QString&, const QVariantMap&)> track_;
  std::optional<qint64> lastLinkTime_;
};

}  // namespace bloc
