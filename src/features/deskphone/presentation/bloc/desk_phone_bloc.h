#pragma once
// Click-to-call on the desk phone and the notes of that call. A click-to-call of a user
// whose click-to-call device is the desk phone asks the back end to make the desk phone
// dial (the contact looked up first in the "C2C" mode); the holder then loads the
// CRM's call categories and keeps the notes panel's category, note text and draft, and
// applies the note and the call's category after the call.
//
// The note editing, the fields and the states are the notes panel holder's
// (notes_category): one rule for drafts and categories serves both panels.

#include <functional>
#include <memory>
#include <optional>

#include "bloc/call/call_bloc_ports.h"
#include "entities/contact.h"
#include "features/deskphone/domain/desk_phone_repository.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"

namespace deskphone {

// The states and the note events, under the names of this holder.
using notes_category::CategoryInitial;
using notes_category::CategoryLoadedState;
using notes_category::CategorySelectedState;
using notes_category::NoteEnteredState;
using notes_category::NoteSavedOrFailedState;
using notes_category::NoteSavingDraftState;
using DeskPhoneState = notes_category::NotesCategoryState;
using notes_category::CategorySelectedEvent;
using notes_category::OnApplyClickedEvent;
using notes_category::OnNoteChangeEvent;
using notes_category::OnSaveDraftClickedEvent;

struct DeskPhoneC2CCallEvent {
  std::optional<QString> number, contactId, contactFullName, contactFirstName, contactLastName, bullhornContactId,
      vincereContactId, salesForceContactId, contactDeepLinkUrl, extensionC2cMode, crmContactId;
  friend bool operator==(const DeskPhoneC2CCallEvent&, const DeskPhoneC2CCallEvent&) = default;
};

struct DeskPhoneCategoryFetchEvent {
  std::optional<QString> entity;
  std::optional<QString> crmIntegrationName;
  friend bool operator==(const DeskPhoneCategoryFetchEvent&, const DeskPhoneCategoryFetchEvent&) = default;
};

struct ResetDeskphoneNote {
  friend bool operator==(const ResetDeskphoneNote&, const ResetDeskphoneNote&) = default;
};

// What the holder reaches outside itself; the program fills each from the root view's
// UserBloc and CallBloc and the back-end services.
struct DeskPhoneBlocPorts {
  std::function<bool()> isLoggedIn;                   // ServiceClient::isLoggedIn
  std::function<bool()> isDeskPhoneC2CDefaultDevice;  // UserBloc
  // The signed-in user's defaultOutboundCallerId as the local database stores it.
  std::function<std::optional<QString>()> defaultOutboundCallerId;
  // CallBloc.lookupContactByPhoneNumber.
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString number, bloc::ContactPhoneLookup options)>
      lookupContact;
  std::function<void(const QString& contactId)> setC2CContactId;
  std::function<void()> resetC2CContactId;
  std::function<void()> callInitial;  // CallInitialEvent to CallBloc
  // CategoryService.getCrmIntegrationName; may throw.
  std::function<QCoro::Task<std::optional<QString>>()> crmIntegrationName;
  // Restriction, analytics and the toasts.
  notes_category::NotesCategoryPorts notes;
};

class DeskPhoneBloc : public notes_category::NotesCategoryBloc {
 public:
  static inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");

  DeskPhoneBloc(DeskPhoneBlocPorts ports, std::shared_ptr<categories::CategoryUseCase> categoryUseCase = nullptr,
                std::shared_ptr<C2cDeskPhoneUseCase> c2cUseCase = nullptr, QObject* parent = nullptr);

  const std::optional<QString>& entityType() const { return entityType_; }
  // The panel of a call opened: a category fetch still under way belongs to an older one.
  void panelOpened() { ++fetchGeneration_; }
  // The panel read the CRM's name: it and the panel's entity are the call's from now on.
  void panelLoaded(std::optional<QString> entity, std::optional<QString> crmIntegrationName) {
    ++fetchGeneration_;
    entityType_ = std::move(entity);
    crmIntegrationName_ = std::move(crmIntegrationName);
  }
  void deskPhoneCallFailedResetToDialPad();

  // Drops control characters from every field of a link's request.
  static DeskPhoneC2CCallEvent cleaned(DeskPhoneC2CCallEvent e);

 private:
  QCoro::Task<> onC2C(DeskPhoneC2CCallEvent e);
  QCoro::Task<> onFetch(DeskPhoneCategoryFetchEvent e);
  QCoro::Task<> onApply(OnApplyClickedEvent e);
  QCoro::Task<std::optional<QString>> loadCrmConfiguration();
  void resetNote();

  DeskPhoneBlocPorts deskPorts_;
  std::shared_ptr<C2cDeskPhoneUseCase> c2c_;
  std::optional<QString> entityType_;
  quint64 fetchGeneration_ = 0;
};

}  // namespace deskphone
