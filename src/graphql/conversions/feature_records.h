#pragma once
// The shared records made from the back end's contact, voicemail, campaign and
// teammate records.

#include "entities/campaign.h"
#include "entities/contact.h"
#include "entities/teammate.h"
#include "entities/voicemail.h"
#include "graphql/schema_types.h"

namespace conversions {

entities::Contact contactFromGraphql(const graphql::Contact& contact);

// Absent read and deleted flags count as false.
entities::Voicemail voicemailFromGraphql(const graphql::Voicemail& voicemail);

entities::Campaign campaignFromGraphql(const graphql::Campaign& campaign);

// The colleague's picture is its image's address; its presence the enumeration's name.
entities::Teammate teammateFromGraphql(const graphql::Teammate& teammate);

}  // namespace conversions
