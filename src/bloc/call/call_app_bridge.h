#pragma once
// Carries the call manager's stream to the application holder: the inbound and
// outbound events, the end or failure of a call and the panel requests become
// `CallStreamEvent`s on its feeds, and the call state machine's messages, badges and
// notes panel become its events. Each live call is handed out as one `AppCall` for as
// long as the call lives (holders compare calls by identity), refreshed on every use.

#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc_ports.h"
#include "sip/call_manager.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <unordered_map>

namespace bloc {

class CallAppBridge : public QObject {
 public:
  // app may be null (the sink then does nothing); feeds receive the stream's events.
  CallAppBridge(sip::CallManager& callManager, AppBloc* app, AppFeeds& feeds);
  ~CallAppBridge() override;

  // The one AppCall of a live call (null for none), its fields read from the call now.
  CallRef appCallOf(const CallPtr& call);
  // The stream event for the application holder; Kind::Other for what it does not follow.
  CallStreamEvent toStreamEvent(const CallEventPtr& event);
  // The machine's app sink over the application holder.
  CallAppSink sink();

 private:
  sip::CallManager& callManager_;
  QPointer<AppBloc> app_;
  AppFeeds& feeds_;
  struct Entry {
    std::weak_ptr<sip::Call> call;
    std::shared_ptr<AppCall> app;
  };
  std::unordered_map<const sip::Call*, Entry> calls_;
  QMetaObject::Connection connection_;
};

}  // namespace bloc
