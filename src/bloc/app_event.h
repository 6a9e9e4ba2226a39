/*
 * Defines the plain value structs handed to AppBloc::add, which copies each one into an
 * AppEventEnvelope keyed by the struct's static type, emits that, and then passes the event on to
 * its handler. Since the type is the key, an event without fields still needs a struct of its own.
 * Call events come in two shapes: with the participant as raw JSON, or with a typed Participant
 * once it is known which badge to show. The six AppRouteDeepLink structs are also the alternatives
 * of DeepLinkEvent, so a single feed signal can carry any of them. The two result events that hold
 * lists define no equality.
 */
#pragma once
// The events of AppBloc. Values compared field by field; views are opaque references
// compared by identity, calls by identity.

#include "bloc/app_call.h"
#include "core/navigation/view_ref.h"
#include "entities/call.h"
#include "entities/contact.h"
#include "entities/historical_summary.h"
#include "models/participant.h"

#include <QString>
#include <optional>
#include <vector>

namespace entities {
// A forward declaration is enough, since the desk phone note event holds only a shared_ptr to it;
// code that reads its fields must include the full type.
struct LiveFeed;
}

namespace bloc {

using core::navigation::ViewRef;
using models::Participant;
using models::ParticipantTypeEnum;

// Participants have no equality of their own; two are the same when their JSON and CRM
// entity agree.
bool sameParticipant(const Participant& a, const Participant& b);
// Two empty optionals count as the same, and an empty one differs from any filled one.
bool sameParticipant(const std::optional<Participant>& a, const std::optional<Participant>& b);

// With no fields to compare, two instances of the same event are equal, and only the type tells
// events apart: as<AppDismissSlidingBoxEvent>() on an envelope holding an
// OnAppDismissSlidingBoxEvent gives null. The macro ends with its own semicolon, so its uses have
// none, and it is undefined at the end of the header to keep it from leaking into includers.
#define KQ_EMPTY_EVENT(Name) \
  struct Name {              \
    friend bool operator==(const Name&, const Name&) = default; \
  };

// Session and navigation.
KQ_EMPTY_EVENT(AppLoggedInEvent)
KQ_EMPTY_EVENT(AppReadyToDialEvent)
KQ_EMPTY_EVENT(AppLogoutEvent)
KQ_EMPTY_EVENT(AppLoggedOutCompleteEvent)
struct AppProductTypeChangedEvent {
  QString productType;
  friend bool operator==(const AppProductTypeChangedEvent&, const AppProductTypeChangedEvent&) = default;
};
KQ_EMPTY_EVENT(AppStartContactSyncEvent)

// Calls and badges.
struct AppInboundCallEvent {
  // The defaulted comparison goes by pointer here, so two AppCall objects with the same id still
  // make unequal events.
  CallRef call;
  // Raw JSON, in the same form as CallStreamEvent carries it; the badge events below hold a typed
  // Participant instead.
  Json participantData;
  CallStateCode callState = 0;
  friend bool operator==(const AppInboundCallEvent&, const AppInboundCallEvent&) = default;
};
struct AppOutboundCallEvent {
  CallRef call;
  Json participantData;
  CallStateCode callState = 0;
  friend bool operator==(const AppOutboundCallEvent&, const AppOutboundCallEvent&) = default;
};
struct AppShowInboundBadgeEvent {
  CallRef call;
  Participant participant;
  CallStateCode callState = 0;
  // Written out because Participant has no operator==, which would leave a defaulted comparison
  // deleted. A field added to this struct must be added here by hand, or it is silently ignored.
  friend bool operator==(const AppShowInboundBadgeEvent& a, const AppShowInboundBadgeEvent& b) {
    return a.call == b.call && sameParticipant(a.participant, b.participant) && a.callState == b.callState;
  }
};
struct AppShowOutboundBadgeEvent {
  CallRef call;
  Participant participant;
  CallStateCode callState = 0;
  friend bool operator==(const AppShowOutboundBadgeEvent& a, const AppShowOutboundBadgeEvent& b) {
    return a.call == b.call && sameParticipant(a.participant, b.participant) && a.callState == b.callState;
  }
};
struct AppStoreCallBadgeEvent {
  CallRef call;
  Participant participant;
  CallStateCode callState = 0;
  // Names the card explicitly, where the inbound and outbound badge events imply it by their type.
  // It stays none unless the sender sets it.
  CallBadgeKind badge = CallBadgeKind::none;
  friend bool operator==(const AppStoreCallBadgeEvent& a, const AppStoreCallBadgeEvent& b) {
    return a.call == b.call && sameParticipant(a.participant, b.participant) && a.callState == b.callState &&
           a.badge == b.badge;
  }
};
KQ_EMPTY_EVENT(AppBadgeDismissDialogEvent)
struct AppShowCallFailedEvent {
  QString message;
  CallRef call;
  friend bool operator==(const AppShowCallFailedEvent&, const AppShowCallFailedEvent&) = default;
};

// Slide-up panels and modals.
struct AppShowSlidingParticipantsEvent {
  CallRef call;
  friend bool operator==(const AppShowSlidingParticipantsEvent&, const AppShowSlidingParticipantsEvent&) = default;
};
struct AppShowSlidingBoxKeyboardEvent {
  CallRef call;
  friend bool operator==(const AppShowSlidingBoxKeyboardEvent&, const AppShowSlidingBoxKeyboardEvent&) = default;
};
struct AppShowAdd2CallSlidingBoxEvent {
  CallRef call;
  friend bool operator==(const AppShowAdd2CallSlidingBoxEvent&, const AppShowAdd2CallSlidingBoxEvent&) = default;
};
KQ_EMPTY_EVENT(AppShowTransferCallEvent)
struct AppShowAiAssistSlidingBoxEvent {
  QString contactId;
  QString remoteParty;
  friend bool operator==(const AppShowAiAssistSlidingBoxEvent&, const AppShowAiAssistSlidingBoxEvent&) = default;
};
struct AppShowNoteSlidingBoxEvent {
  QString platformCallId;
  QString participantId;
  QString participantNumber;
  QString participantEntity;
  friend bool operator==(const AppShowNoteSlidingBoxEvent&, const AppShowNoteSlidingBoxEvent&) = default;
};
KQ_EMPTY_EVENT(AppShowAudioSettingSlidingBoxEvent)
struct AppShowDeskPhoneNoteSlidingBoxEvent {
  // Shared ownership keeps the record alive for as long as any copy of the event does, including
  // the copy in the re-broadcast envelope.
  std::shared_ptr<const entities::LiveFeed> deskPhoneCall;  // compared by identity
  QString entity;
  friend bool operator==(const AppShowDeskPhoneNoteSlidingBoxEvent&, const AppShowDeskPhoneNoteSlidingBoxEvent&) = default;
};
struct AppShowTranscriptionSlidingBoxEvent {
  entities::Call record;
  friend bool operator==(const AppShowTranscriptionSlidingBoxEvent&, const AppShowTranscriptionSlidingBoxEvent&) = default;
};
struct AppShowHistoricalSummarySlidingBoxEvent {
  entities::Call record;
  friend bool operator==(const AppShowHistoricalSummarySlidingBoxEvent&,
                         const AppShowHistoricalSummarySlidingBoxEvent&) = default;
};
struct OnAppShowSlidingDefaultContactSelectEvent {
  QString number;
  QString contactId;
  // An absent id and an empty string are unequal, so the two must not be used interchangeably.
  std::optional<QString> callRecordId;
  friend bool operator==(const OnAppShowSlidingDefaultContactSelectEvent&,
                         const OnAppShowSlidingDefaultContactSelectEvent&) = default;
};
KQ_EMPTY_EVENT(OnOpenContactFilterEvent)
KQ_EMPTY_EVENT(OnOpenTeamFilterEvent)
struct OnOpenBulkContactSharingEvent {
  // Vector equality depends on order: the same contacts listed as A, B and as B, A make two
  // unequal events.
  std::vector<entities::Contact> contacts;
  friend bool operator==(const OnOpenBulkContactSharingEvent&, const OnOpenBulkContactSharingEvent&) = default;
};
KQ_EMPTY_EVENT(OnOpenImportContactEvent)
KQ_EMPTY_EVENT(AppDismissSlidingBoxEvent)
KQ_EMPTY_EVENT(OnAppDismissSlidingBoxEvent)
struct AppShowModalEvent {
  ViewRef modal;
  friend bool operator==(const AppShowModalEvent&, const AppShowModalEvent&) = default;
};
struct AppDismissModalEvent {
  // It still counts in the defaulted comparison, so two events that differ only in this value are
  // unequal.
  bool flag = false;  // not read
  friend bool operator==(const AppDismissModalEvent&, const AppDismissModalEvent&) = default;
};

// Transcription and summary relay.
struct AppRequestTranscriptionEvent {
  entities::Call record;
  friend bool operator==(const AppRequestTranscriptionEvent&, const AppRequestTranscriptionEvent&) = default;
};
struct AppResultTranscriptionEvent {
  std::vector<entities::TranscribedParagraph> paragraphs;
};
struct AppRequestHistoricalSummaryEvent {
  // The struct allows all four combinations, including both absent, so a reader must test each
  // field before using it.
  std::optional<QString> contactId;
  std::optional<QString> phoneNumber;
  friend bool operator==(const AppRequestHistoricalSummaryEvent&, const AppRequestHistoricalSummaryEvent&) = default;
};
struct AppResultHistoricalSummaryEvent {
  // The type promises no order of its own; AppBloc::sortSummaries is what puts a list into display
  // order.
  std::vector<entities::HistoricalSummary> summaries;
};
struct AppResultSummaryErrorEvent {
  QString error;
  friend bool operator==(const AppResultSummaryErrorEvent&, const AppResultSummaryErrorEvent&) = default;
};

// Counts and connectivity.
struct AppEventVoicemailUnreadCount {
  int count = 0;
  friend bool operator==(const AppEventVoicemailUnreadCount&, const AppEventVoicemailUnreadCount&) = default;
};
struct AppEventMessageUnreadCount {
  int count = 0;
  friend bool operator==(const AppEventMessageUnreadCount&, const AppEventMessageUnreadCount&) = default;
};
struct AppMissedCallCountUpdateEvent {
  int count = 0;
  friend bool operator==(const AppMissedCallCountUpdateEvent&, const AppMissedCallCountUpdateEvent&) = default;
};
KQ_EMPTY_EVENT(AppOnlineModeEvent)
KQ_EMPTY_EVENT(AppOfflineModeEvent)

// Deep links (handled by the deep-link handler; fields from the query keys of the same name).
struct AppRouteDeepLinkDialEvent {
  // Optionals let a key missing from the link be told apart from one present with an empty value.
  std::optional<QString> number, contactId, contactFullName, contactFirstName, contactLastName, bullhornContactId,
      vincereContactId, salesForceContactId, contactDeepLinkUrl, crmContactId, extensionC2cMode;
  friend bool operator==(const AppRouteDeepLinkDialEvent&, const AppRouteDeepLinkDialEvent&) = default;
};
struct AppRouteDeepLinkSmsEvent {
  std::optional<QString> number, contactId, contactFirstName, contactLastName, bullhornContactId, vincereContactId,
      salesForceContactId, contactDeepLinkUrl, crmContactId;
  friend bool operator==(const AppRouteDeepLinkSmsEvent&, const AppRouteDeepLinkSmsEvent&) = default;
};
struct AppRouteDeepLinkConversationEvent {
  // The dates travel as text, like the ids, so whoever uses them has to convert them and cope with
  // text that is not a number.
  std::optional<QString> channelId, startDateInMs, endDateInMs, conversationId, messageFrom, messageId, paginationId;
  friend bool operator==(const AppRouteDeepLinkConversationEvent&, const AppRouteDeepLinkConversationEvent&) = default;
};
struct AppRouteDeepLinkCallDetailsEvent {
  std::optional<QString> id, callRecording;
  // Plain bools, unlike the optionals above: a flag that was not given looks the same as one given
  // as false.
  bool autoplay = false;
  bool loadTranscription = false;
  bool loadSummary = false;
  friend bool operator==(const AppRouteDeepLinkCallDetailsEvent&, const AppRouteDeepLinkCallDetailsEvent&) = default;
};
KQ_EMPTY_EVENT(AppRouteDeepLinkVoicemailEvent)
KQ_EMPTY_EVENT(AppRouteDeepLinkMissedCallsEvent)

#undef KQ_EMPTY_EVENT

}  // namespace bloc
