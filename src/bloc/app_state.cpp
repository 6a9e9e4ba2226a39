/*
 * Builds AppState values, names their kinds and decides when two states are equal. AppState::make
 * and operator== both consult comparesRoute, so the kinds that record a page when built are the
 * ones whose page is compared later. operator== then picks a field list by kind, combining the
 * shared helpers with that kind's own fields. A new kind therefore needs a case in
 * appStateKindName and in operator==, and one in comparesRoute if the page matters.
 */
#include "bloc/app_state.h"

#include "bloc/app_event.h"
#include "core/navigation/navigator.h"

namespace bloc {

// The entity and image URL are checked beside the JSON, so a changed image alone makes two
// participants differ.
bool sameParticipant(const Participant& a, const Participant& b) {
  return a.toJson() == b.toJson() && a.entity == b.entity && a.imageUrl == b.imageUrl;
}

// Past the first test both are filled or both are empty, so checking a alone is enough before
// dereferencing the two.
bool sameParticipant(const std::optional<Participant>& a, const std::optional<Participant>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameParticipant(*a, *b);
}

QString appStateKindName(AppStateKind k) {
  switch (k) {
    case AppStateKind::Initial: return QStringLiteral("AppInitialState");
    case AppStateKind::ReadyToDial: return QStringLiteral("AppReadyToDialState");
    case AppStateKind::OnlineMode: return QStringLiteral("AppOnlineModeState");
    case AppStateKind::OfflineMode: return QStringLiteral("AppOfflineModeState");
    case AppStateKind::ShowModal: return QStringLiteral("AppShowModalState");
    case AppStateKind::ShowCallFailed: return QStringLiteral("AppShowCallFailedState");
    case AppStateKind::BadgeDialog: return QStringLiteral("AppBadgeDialogState");
    case AppStateKind::BadgeDismissDialog: return QStringLiteral("AppBadgeDismissDialogState");
    case AppStateKind::DismissSlidingBox: return QStringLiteral("AppDismissSlidingBoxState");
    case AppStateKind::ShowParticipantsCall: return QStringLiteral("AppShowParticipantsCallState");
    case AppStateKind::ShowKeyboardCall: return QStringLiteral("AppShowKeyboardCallState");
    case AppStateKind::ShowAdd2Call: return QStringLiteral("AppShowAdd2CallState");
    case AppStateKind::ShowTransferCall: return QStringLiteral("AppShowTransferCallState");
    case AppStateKind::ShowAiAssistCall: return QStringLiteral("AppShowAiAssistCallState");
    case AppStateKind::ShowAddNote: return QStringLiteral("AppShowAddNoteState");
    case AppStateKind::ShowAudioSetting: return QStringLiteral("AppShowAudioSettingState");
    case AppStateKind::ShowDeskPhoneNotePanel: return QStringLiteral("AppShowDeskPhoneNotePanelState");
    case AppStateKind::ShowTranscriptionSlidingBox: return QStringLiteral("AppShowTranscriptionSlidingBoxState");
    case AppStateKind::ShowHistoricalSummarySlidingBox:
      return QStringLiteral("AppShowHistoricalSummarySlidingBoxState");
    case AppStateKind::ShowSelectDefaultContactCall: return QStringLiteral("AppShowSelectDefaultContactCallState");
    case AppStateKind::ShowSlidingBoxContact: return QStringLiteral("AppShowSlidingBoxContactState");
    case AppStateKind::ShowSlidingBoxTeam: return QStringLiteral("AppShowSlidingBoxTeamState");
    case AppStateKind::ShowSlidingBoxImportContact: return QStringLiteral("AppShowSlidingBoxImportContactState");
    case AppStateKind::ShowSlidingBoxBulkContactSharing:
      return QStringLiteral("AppShowSlidingBoxBulkContactSharingState");
  }
  // Reached only for a value that matches no case; the result is then a null QString.
  return {};
}

// Must agree with the branches of operator== that end in the route check. A kind added only here
// would record its page without comparing it; one added only there would find the check always
// true.
bool AppState::comparesRoute(AppStateKind k) {
  switch (k) {
    case AppStateKind::ReadyToDial:
    case AppStateKind::ShowModal:
    case AppStateKind::ShowCallFailed:
    case AppStateKind::ShowTranscriptionSlidingBox:
    case AppStateKind::ShowSlidingBoxContact:
    case AppStateKind::ShowSlidingBoxImportContact: return true;
    default: return false;
  }
}

// Fills only the kind, the common fields and perhaps the route; the caller sets the kind's own
// fields on the result.
AppState AppState::make(AppStateKind kind, AppCommon common) {
  AppState s;
  s.kind = kind;
  s.common = std::move(common);
  // The page is stored now because reading it during a comparison would give both sides the same
  // value. The same modal shown on two different pages thus yields two unequal states.
  if (comparesRoute(kind)) s.route = core::navigation::currentRoute();
  return s;
}

namespace {

bool sameCounts(const AppCommon& a, const AppCommon& b) {
  return a.voicemailUnreadCount == b.voicemailUnreadCount && a.messageUnreadCount == b.messageUnreadCount &&
         a.missedCallCount == b.missedCallCount;
}

// The strictest shared comparison: besides badge and counts it includes the panel and the
// contacts, which badgeAndCounts in operator== leaves out.
bool sameCommon(const AppCommon& a, const AppCommon& b) {
  return a.callBadge == b.callBadge && a.panel == b.panel && sameCounts(a, b) && a.contacts == b.contacts;
}

}  // namespace

// Fields that a kind's branch does not name are ignored. Two ReadyToDial states with different
// panels but the same badge, counts and route are equal.
bool operator==(const AppState& a, const AppState& b) {
  if (a.kind != b.kind) return false;
  const AppCommon& x = a.common;
  const AppCommon& y = b.common;
  const bool badgeAndCounts = x.callBadge == y.callBadge && sameCounts(x, y);
  // True for kinds that do not compare by page, so their routes can never make them differ.
  const bool route = !AppState::comparesRoute(a.kind) || a.route == b.route;
  switch (a.kind) {
    case AppStateKind::Initial:
    case AppStateKind::OnlineMode:
    case AppStateKind::OfflineMode:
    case AppStateKind::BadgeDismissDialog:
    case AppStateKind::DismissSlidingBox:
    case AppStateKind::ShowAudioSetting:
    case AppStateKind::ShowSlidingBoxTeam:
    // These kinds have no own fields in the comparison, so the common ones decide alone.
    case AppStateKind::ShowSlidingBoxBulkContactSharing: return sameCommon(x, y);
    case AppStateKind::ReadyToDial: return badgeAndCounts && route;
    case AppStateKind::ShowModal: return a.modal == b.modal && badgeAndCounts && route;
    case AppStateKind::ShowCallFailed:
      return a.message == b.message && a.call == b.call && badgeAndCounts && x.panel == y.panel && route;
    case AppStateKind::BadgeDialog:
      // callState takes part, so the same call and participant moving from state 1 to 2 gives an
      // unequal state.
      return a.call == b.call && sameParticipant(a.participant, b.participant) && a.callState == b.callState &&
             badgeAndCounts;
    case AppStateKind::ShowParticipantsCall:
    case AppStateKind::ShowKeyboardCall:
    case AppStateKind::ShowAdd2Call:
    // The call is compared by pointer, and a different panel view alone does not make these states
    // differ.
    case AppStateKind::ShowTransferCall: return a.call == b.call && badgeAndCounts;
    case AppStateKind::ShowAiAssistCall:
      return a.contactId == b.contactId && a.remoteParty == b.remoteParty && badgeAndCounts;
    case AppStateKind::ShowAddNote:
      // Compared by text rather than by call object, so equal ids match wherever they came from.
      return a.platformCallId == b.platformCallId && a.participantId == b.participantId &&
             a.participantNumber == b.participantNumber && a.crmEntity == b.crmEntity && badgeAndCounts;
    case AppStateKind::ShowDeskPhoneNotePanel:
      return a.deskPhoneCall == b.deskPhoneCall && a.crmEntity == b.crmEntity && badgeAndCounts;
    case AppStateKind::ShowTranscriptionSlidingBox:
      return a.record == b.record && badgeAndCounts && x.panel == y.panel && route;
    case AppStateKind::ShowHistoricalSummarySlidingBox: return a.record == b.record && badgeAndCounts;
    case AppStateKind::ShowSelectDefaultContactCall:
      return a.contactId == b.contactId && a.number == b.number && a.callRecordId == b.callRecordId &&
             a.call == b.call && badgeAndCounts;
    // Contacts are left out here, so two states that differ only in their contact list are equal;
    // the import panel below does compare them.
    case AppStateKind::ShowSlidingBoxContact: return badgeAndCounts && x.panel == y.panel && route;
    case AppStateKind::ShowSlidingBoxImportContact:
      return badgeAndCounts && x.panel == y.panel && x.contacts == y.contacts && route;
  }
  // Reached only when no case matches; such a state would not even equal itself.
  return false;
}

}  // namespace bloc
