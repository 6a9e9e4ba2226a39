#pragma once
// Who is on the other end, as the program answers the call state machine: contacts
// from the local contacts file (the cache-only look-up) or the back end, colleagues
// from the teammate service, and a call's record and contact mapping on the back end.

#include "bloc/call/call_bloc_ports.h"
#include "entities/contact.h"
#include "entities/teammate.h"
#include "services/feature_records.h"
#include "services/teammate_service.h"

#include <optional>
#include <vector>

namespace sip {
class Call;
}

namespace app {

bloc::CallLookups programCallLookups();

// The stored contacts that carry the number (any of their numbers, compared by digits;
// a national form matches its international one), in storage order.
std::vector<entities::Contact> storedContactsWithNumber(const QString& number);

// The contact the back end would pick among those of a number: the one with the
// external id (refused when local contacts only and it is a CRM one), else the first
// local one when local contacts only, else the first default one.
std::optional<entities::Contact> chooseContact(const std::vector<entities::Contact>& candidates,
                                               const bloc::ContactPhoneLookup& options);

// What the contact services read of a live call.
services::LiveCall liveCallOf(const sip::Call& call);
entities::Teammate teammateOf(const services::TeammateModel& model);

}  // namespace app
