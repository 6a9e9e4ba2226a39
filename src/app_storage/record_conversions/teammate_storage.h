#pragma once
// The colleague to its stored form: a new record, not yet stored.

#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "entities/teammate.h"

namespace storage {

// active, status and presenceStatus are not written: a colleague read back has the
// presence NONE until the presence feed tells otherwise.
app_storage::RTeammate toRTeammate(const entities::Teammate& teammate);
app_storage::r_teammate::RPhoneNumber toRPhoneNumber(const entities::TeammatePhoneNumber& number);

}  // namespace storage
