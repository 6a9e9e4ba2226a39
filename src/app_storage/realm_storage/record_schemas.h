#pragma once
// The schemas of the record classes kept in the domain files. The sync records have
// their own classes; the other domains' record classes (conversions, accessors and
// storage operations) build on these schemas.

#include "platform/object_db/schema.h"

namespace app_storage::schemas {

const object_db::ClassSchema& rTeammate();
const object_db::ClassSchema& rTeammatePhoneNumber();
const object_db::ClassSchema& rNote();
const object_db::ClassSchema& rTeam();
const object_db::ClassSchema& rCampaign();
const object_db::ClassSchema& rUserPhoneNumbers();

}  // namespace app_storage::schemas
