/*
 * Finds the panel's call among the live ones, loads the chosen contact, sets it on the call and
 * sends the call holder an event with a rebuilt participant list. Loading suspends the coroutine,
 * so what is needed afterwards is kept by value, by shared pointer or by a guarded pointer.
 */
#include "features/contacts/domain/default_contact_call.h"

#include <QPointer>

#include "bloc/call/call_bloc.h"
#include "loggers/log_output.h"
#include "models/participant.h"
#include "sip/call_manager.h"

namespace contacts {

namespace {

std::shared_ptr<sip::Call> findPanelCall(const sip::CallManager& calls, const PanelCall& target) {
  if (!target.callId.isEmpty()) {
    // The live id wins; an id that finds nothing falls through to the record id.
    if (auto call = calls.findCall(target.callId)) return call;
  }
  if (target.cdrCallId && !target.cdrCallId->isEmpty()) {
    for (const auto& call : calls.callList)
      if (call && call->cdrCallId == *target.cdrCallId) return call;
  }
  return nullptr;
}

}  // namespace

QCoro::Task<> putContactOnCall(bloc::CallBloc& callBloc, sip::CallManager& calls, PanelCall target, QString contactId,
                               ContactById contactById) {
  QPointer<bloc::CallBloc> holder(&callBloc);
  try {
    if (!calls.hasActiveCalls()) {
      loggers::printLine(QStringLiteral("No active calls to update"));
      co_return;
    }
    std::shared_ptr<sip::Call> call = findPanelCall(calls, target);
    if (!call) {
      loggers::printLine(QStringLiteral("No active call available"));
      co_return;
    }
    std::optional<entities::Contact> contact;
    if (contactById) contact = co_await contactById(contactId);
    if (!contact) {
      loggers::printLine(QStringLiteral("Contact not found for ID: ") + contactId);
      co_return;
    }
    // The holder may be destroyed while the contact loads; the guarded pointer is then null, and
    // the work ends before the call is touched.
    if (!holder) co_return;
    call->setContact(contact);
    // A contact without a number stays on the call but cannot become its participant.
    const models::Participant participant = models::Participant::fromContact(*contact, call->remote_identity());
    const auto& shown = holder->state();
    std::vector<models::Participant> participants{participant};
    // Leaves out an older entry with the same id: choosing B while A and B are shown gives B, A.
    for (const models::Participant& p : shown->participants)
      if (p.id != participant.id) participants.push_back(p);
    holder->add(bloc::CallUpdateContactUpdateEvent(participant.toJson(), std::move(participants), call, shown->calls,
                                                   call->state));
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error updating call with new contact: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace contacts
