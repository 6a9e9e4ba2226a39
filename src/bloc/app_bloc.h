#pragma once
// The application-wide state holder: sign-in and sign-out, slide-up panels and the
// modal overlay, tab badge counts, call badges, online/offline, and the re-broadcast of
// every event it processes to other holders.

#include "bloc/app_event.h"
#include "bloc/app_platform.h"
#include "bloc/app_state.h"
#include "core/bloc/bloc.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>

namespace bloc {

class BottomNavCubit;

// One processed event as the re-broadcast carries it.
struct AppEventEnvelope {
  std::type_index type = typeid(void);
  std::shared_ptr<const void> event;
  template <typename E>
  const E* as() const {
    return type == std::type_index(typeid(E)) ? static_cast<const E*>(event.get()) : nullptr;
  }
};

class AppEventStream : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void event(const bloc::AppEventEnvelope& e);
};

// The neighbours AppBloc calls. An empty one does nothing (or answers the neutral value),
// which tests rely on; the program fills every one (a later feature's with a stand-in
// that says so) and its start-up lists any it left empty.
struct AppBlocPorts {
  // User session.
  std::function<void()> startUserInit;
  std::function<bool()> isAgent;
  std::function<std::optional<QString>()> storedUserId;
  std::function<void()> resetUserFetched;
  // Call control.
  std::function<bool()> checkForNotificationBeforeNavigation;
  std::function<void()> stopCallManagerAndLogout;  // started, not awaited
  std::function<void()> clearCallBlocStarted;
  std::function<bool()> userAgentRegisteredAndConnected;
  std::function<CallRef()> lastCall;
  std::function<void(AppBloc&)> giveToRegistrationManager;
  // Back-end services.
  std::function<QCoro::Task<>()> initializeSubscriptions;
  std::function<QCoro::Task<>()> disposeSubscriptions;
  std::function<void()> resetGraphqlCache;
  std::function<QCoro::Task<int>()> voicemailUnreadCount;
  // Sends callSummaryList with the filter; answers the result's items.
  std::function<QCoro::Task<Json>(Json filter)> callSummaryList;
  // Screens.
  std::function<void(const QString& message)> showCallFailedToast;
  std::function<ViewRef()> contactFilterPanel;
  std::function<ViewRef()> teamFilterPanel;
  std::function<ViewRef()> importContactsPanel;
  std::function<ViewRef(const std::vector<entities::Contact>&)> shareContactsPanel;
  // The deep-link handler (the six deep-link events).
  std::function<void(AppBloc&, const DeepLinkEvent&)> onDeepLink;
};

class AppBloc : public core::bloc::Bloc<AppState> {
 public:
  // nav is the home tab model the badge handlers read; feeds, connectivity and package
  // info may be null (stand-ins are used).
  AppBloc(AppBlocPorts ports, BottomNavCubit* nav, AppFeeds* feeds = nullptr,
          ConnectivityPort* connectivity = nullptr, PackageInfoSource* packageInfo = nullptr);
  ~AppBloc() override;

  // Every event passes the re-broadcast once, then its handler.
  template <typename E>
  void add(E event) {
    if (isClosed()) return;
    AppEventEnvelope env{std::type_index(typeid(E)), std::make_shared<const E>(event)};
    Q_EMIT stream_.event(env);
    Bloc<AppState>::add(std::move(event));
  }

  AppEventStream& stream() { return stream_; }
  static const PackageInfo& packageInfo();
  // What the holder was built with (the program's composition check reads it).
  const AppBlocPorts& ports() const { return ports_; }

  // The browser-extension holder, stored once by the root view.
  void setBrowserExtensionBloc(QObject* b);
  QObject* browserExtensionBloc() const { return browserExtensionBloc_; }

  // The summaries in display order: dated newest first, then undated in arrival order.
  static void sortSummaries(std::vector<entities::HistoricalSummary>& list);

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  void onCallEvent(const CallStreamEvent& e);
  bool keypadShown() const;
  AppCommon carried(bool withPanel = false, bool withBadge = true) const;
  QCoro::Task<> readyToDial();
  QCoro::Task<> logout();
  QCoro::Task<> historicalSummary(AppRequestHistoricalSummaryEvent e);

  AppBlocPorts ports_;
  BottomNavCubit* nav_;
  AppEventStream stream_;
  std::unique_ptr<StandInConnectivity> ownConnectivity_;
  ConnectivityPort* connectivity_;
  QList<QMetaObject::Connection> subscriptions_;
  QObject* browserExtensionBloc_ = nullptr;
};

}  // namespace bloc
