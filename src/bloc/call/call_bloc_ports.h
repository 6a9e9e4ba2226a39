#pragma once
// What the call state machine reaches outside the call manager, as small interfaces
// the shell wires: the signed-in user with its rights and settings, the backup SIP
// credentials, the application holder's and the browser extension's events, audio
// devices, the keypad tab, navigation, the window's incoming-call hook, analytics,
// the call-kit announcement and the back-end lookups. An empty member does nothing or
// answers the neutral value (none, false, ""), which is what tests rely on; the program
// fills every one, and its start-up lists any it left empty (core/ports/unfilled.h).

#include "bloc/app_event.h"
#include "bloc/browser_extension_bloc.h"
#include "bloc/call/call_event.h"
#include "bloc/user_state.h"
#include "entities/auth/user.h"
#include "entities/contact.h"
#include "entities/teammate.h"
#include "graphql/schema_types.h"
#include "platform/url_launcher/url_launcher.h"
#include "sip/call_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace bloc {

enum class ContactFetchPolicy { cacheOnly, networkOnly };

struct ContactPhoneLookup {
  QString externalContactId;
  ContactFetchPolicy fetchPolicy = ContactFetchPolicy::networkOnly;
  bool localContactsOnly = false;
};

// The back-end lookups. Each answers none (or empty) on failure; saveContactMapping
// raises "Failed to save contact mapping: " and the cause.
struct CallLookups {
  std::function<QCoro::Task<std::optional<graphql::CallIdFragment>>(CallPtr call)> queryCallData;
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString id)> fetchContactById;
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString number, ContactPhoneLookup options)>
      fetchContactByPhoneNumber;
  std::function<QCoro::Task<std::optional<entities::Contact>>(CallPtr call, std::optional<QString> contactId,
                                                              bool localContactsOnly)>
      findContactByPhoneNumber;
  std::function<QCoro::Task<std::optional<QString>>(QString platformCallId)> queryContactIdWithCallId;
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString contactId)> getContactByContactId;
  std::function<QCoro::Task<>(CallPtr call)> saveContactMapping;
  std::function<QCoro::Task<std::vector<entities::Teammate>>(int limit, QString search)> fetchTeammates;
  // The signed-in user's id claim (ServiceClient.userId).
  std::function<QCoro::Task<std::optional<QString>>()> userId;
};

// The signed-in user as stored, its rights and settings.
struct CallUserPort {
  std::function<std::optional<auth::User>()> storedUser;
  std::function<std::optional<auth::UserSettings>()> userSettings;
  std::function<bool()> isAccessToCRMContacts;
  // FeatureRestrictions.isFeatureRestricted(crmContacts).
  std::function<bool()> crmContactsRestricted;
  std::function<bool()> notesInCrm;
  std::function<bool()> isVoicemailDropEnabled;
  std::function<bool()> isSoftPhoneC2CDefaultDevice;
  std::function<bool()> isDeskPhoneC2CDefaultDevice;
};

// The application holder's events the machine sends.
struct CallAppSink {
  std::function<void(const QString& message, const CallPtr& call)> showCallFailed;
  std::function<void(const CallPtr& call, const Participant& participant, sip::CallStateEnum state)> storeCallBadge;
  std::function<void(const AppShowNoteSlidingBoxEvent& event)> showNotes;
};

// The native inbound manager of the call-kit plug-in (made at every start of the call
// manager) and its announcement of an incoming call before the INVITE.
struct CallKitPort {
  std::function<void()> createNativeInboundManager;
  std::function<QCoro::Task<bool>()> hasPendingNotification;
  // The first pending call's data ("nameCaller", "handle"), none without one.
  std::function<QCoro::Task<std::optional<Json>>()> firstPendingCallData;
};

struct CallBlocPorts {
  CallUserPort user;
  sip::BackupCredentialsSource* backupCredentials = nullptr;
  // The SIP WebSocket endpoint setting.
  QString sipEndpoint;
  CallAppSink app;
  std::function<void(const BrowserExtensionContentStateEvent&)> browserExtension;
  // The WebRTC id of an audio device by its name and kind ("audioinput").
  std::function<std::optional<QString>(const QString& name, const QString& kind)> getWebRTCDeviceId;
  std::function<bool()> isDialpad;  // BottomNavCubit.isDialpad
  std::function<void()> navigateToKeypad;
  std::function<void(const Json& extra)> navigateToCallDetails;
  std::function<void()> notifyIncomingCall;  // WindowManagerListener.notifyIncomingCall
  std::function<void(const QString& event)> track;  // AnalyticsService.track, when configured
  CallKitPort kit;
  CallLookups lookups;
};

// The audio-setting holder's event kinds the machine follows.
enum class AudioSettingEventKind { UpdateInputDevice, SetNewAudioSettings, SetNewAudioDevicesOnCall, Other };

// The streams the machine follows besides the call manager's: the user holder's
// states, the audio-setting holder's events and the back end's pushed company calls.
class CallFeeds : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void userState(const bloc::UserState& state);
  void audioSettingEvent(bloc::AudioSettingEventKind kind, const QString& inputDeviceName);
  void externalCall(const graphql::ExternalCallSubscription& event);
  void externalCallError(const QString& error);
};

}  // namespace bloc
