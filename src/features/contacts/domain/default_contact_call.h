#pragma once
// Puts the contact chosen as a number's default on the call the default-contact panel
// was opened for, as the call screen shows it: the call's contact, and the participant
// made of it first in the call holder's list. Only that call: another call the user
// holds is left alone, and when that call is gone nothing changes.

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "entities/contact.h"

namespace bloc {
class CallBloc;
}
namespace sip {
class CallManager;
}

namespace contacts {

// The call of the panel: the call manager's id of the live call and the back end's
// call record id; either finds it.
struct PanelCall {
  QString callId;
  std::optional<QString> cdrCallId;
  friend bool operator==(const PanelCall&, const PanelCall&) = default;
};

using ContactById = std::function<QCoro::Task<std::optional<entities::Contact>>(QString id)>;

// Failures are printed and change nothing further; never raises.
QCoro::Task<> putContactOnCall(bloc::CallBloc& callBloc, sip::CallManager& calls, PanelCall target, QString contactId,
                               ContactById contactById);

}  // namespace contacts
