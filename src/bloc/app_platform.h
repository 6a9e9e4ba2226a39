#pragma once
// What AppBloc needs of the platform and of its neighbours, as interfaces. The shell
// wires the real ones; until connectivity, deep links and package information have
// their own layers, small stand-ins take their place.

#include "bloc/app_call.h"
#include "bloc/app_event.h"

#include <QObject>
#include <QString>
#include <variant>

namespace bloc {

class AppBloc;

struct PackageInfo {
  QString appName;
  QString packageName;
  QString version;
  QString buildNumber;
};

class PackageInfoSource {
 public:
  virtual ~PackageInfoSource() = default;
  virtual PackageInfo read() = 0;
};

// Online/offline reports. AppBloc registers itself as the receiver of its events.
class ConnectivityPort {
 public:
  virtual ~ConnectivityPort() = default;
  virtual bool isConnected() const = 0;
  virtual void checkConnection() = 0;
  virtual void setReceiver(AppBloc* bloc) = 0;
};

using DeepLinkEvent = std::variant<AppRouteDeepLinkDialEvent, AppRouteDeepLinkSmsEvent,
                                   AppRouteDeepLinkConversationEvent, AppRouteDeepLinkCallDetailsEvent,
                                   AppRouteDeepLinkVoicemailEvent, AppRouteDeepLinkMissedCallsEvent>;

// The streams AppBloc follows: deep links, the call manager's events and new SMS.
class AppFeeds : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void deepLink(const bloc::DeepLinkEvent& e);
  void callEvent(const bloc::CallStreamEvent& e);
  // A pushed SMS: whether it carries anything and whether it came in (not the user's own).
  void newSms(bool nonEmpty, bool inbound);
  void smsError(const QString& error);
};

// Stand-ins until the platform layers exist.
class StandInConnectivity : public ConnectivityPort {
 public:
  bool isConnected() const override { return connected; }
  void checkConnection() override { ++checks; }
  void setReceiver(AppBloc* b) override { receiver = b; }
  bool connected = true;
  int checks = 0;
  AppBloc* receiver = nullptr;
};

class StandInPackageInfo : public PackageInfoSource {
 public:
  PackageInfo read() override;
};

}  // namespace bloc
