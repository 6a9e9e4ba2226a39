#pragma once
// The states of AppBloc: one value type whose kind names the state. Every state
// carries the common fields; the own fields of other kinds stay empty. Equality
// compares the kind and the field list of that kind (counts always included); states
// that compare by the current page capture the route when they are built, so both
// sides of a comparison hold the page they were made on.

#include "bloc/app_call.h"
#include "core/navigation/view_ref.h"
#include "entities/call.h"
#include "entities/contact.h"
#include "models/participant.h"

#include <QString>
#include <optional>
#include <vector>

namespace entities {
struct LiveFeed;
}

namespace bloc {

using core::navigation::ViewRef;
using models::Participant;
using models::ParticipantTypeEnum;

enum class AppStateKind {
  Initial,
  ReadyToDial,
  OnlineMode,
  OfflineMode,
  ShowModal,
  ShowCallFailed,
  BadgeDialog,
  BadgeDismissDialog,
  DismissSlidingBox,
  ShowParticipantsCall,
  ShowKeyboardCall,
  ShowAdd2Call,
  ShowTransferCall,
  ShowAiAssistCall,
  ShowAddNote,
  ShowAudioSetting,
  ShowDeskPhoneNotePanel,
  ShowTranscriptionSlidingBox,
  ShowHistoricalSummarySlidingBox,
  ShowSelectDefaultContactCall,
  ShowSlidingBoxContact,
  ShowSlidingBoxTeam,
  ShowSlidingBoxImportContact,
  ShowSlidingBoxBulkContactSharing,
};

QString appStateKindName(AppStateKind k);

// The fields every state carries.
struct AppCommon {
  CallBadgeKind callBadge = CallBadgeKind::none;
  ViewRef panel;
  int voicemailUnreadCount = 0;
  int messageUnreadCount = 0;
  int missedCallCount = 0;
  std::optional<std::vector<entities::Contact>> contacts;
};

struct AppState {
  AppStateKind kind = AppStateKind::Initial;
  AppCommon common;
  QString route;  // captured at build for the kinds that compare by page

  // Own fields (only those of the kind are set).
  ViewRef modal;
  QString message;
  CallRef call;
  std::optional<Participant> participant;
  CallStateCode callState = 0;
  QString contactId;
  QString remoteParty;
  QString platformCallId;
  QString participantId;
  QString participantNumber;
  QString crmEntity;
  QString number;
  std::optional<QString> callRecordId;
  std::shared_ptr<const entities::LiveFeed> deskPhoneCall;
  std::optional<entities::Call> record;

  // Builds a state of the kind over the common fields; the route is read now when the
  // kind compares by page.
  static AppState make(AppStateKind kind, AppCommon common);

  bool is(AppStateKind k) const { return kind == k; }
  // Whether this kind's equality includes the current page.
  static bool comparesRoute(AppStateKind k);

  friend bool operator==(const AppState& a, const AppState& b);
};

}  // namespace bloc
