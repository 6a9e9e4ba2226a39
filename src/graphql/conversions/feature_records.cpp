/*
 * Copies contact, voicemail, campaign and teammate records from their GraphQL types into the
 * shared entity types. Fields that match are assigned directly or through the helpers of
 * record_fields.h, while lists, nested records and enumerations are converted here. Optional lists
 * stay absent when the source list is absent, so a reader can still tell that from an empty list.
 * Each function builds a new record from its argument and keeps nothing between calls.
 */
#include "graphql/conversions/feature_records.h"

#include "entities/record_fields.h"
#include "graphql/conversions/call_conversions.h"

namespace conversions {

namespace {

QStringList texts(const std::vector<QString>& list) { return QStringList(list.begin(), list.end()); }

// Keeps an absent list apart from an empty one, which the overload above cannot express.
std::optional<QStringList> texts(const std::optional<std::vector<QString>>& list) {
  if (!list) return std::nullopt;
  return texts(*list);
}

entities::TeammatePhoneNumber teammateNumber(const graphql::PhoneNumber& n) {
  entities::TeammatePhoneNumber out;
  out.id = n.id;
  out.active = n.active;
  out.name = n.name;
  out.number = n.number;
  // enumNameText takes an optional, so the plain member is wrapped; its empty-text case for an
  // absent value cannot arise here.
  out.routingType = enumNameText(std::optional(n.routingType));
  out.routingData = n.routingData;
  out.routingLocationName = n.routingLocationName;
  out.createdAt = n.createdAt;
  out.updatedAt = n.updatedAt;
  return out;
}

}  // namespace

entities::Contact contactFromGraphql(const graphql::Contact& g) {
  entities::Contact c;
  entities::copyContactFields(g, c);
  c.phoneNumbers = texts(g.phoneNumbers);
  c.emails = texts(g.emails);
  c.updatedAt = g.updatedAt;
  if (g.phones) {
    // The list is created before the loop so that a present but empty source list gives a present,
    // empty result.
    c.phones.emplace();
    for (const auto& p : *g.phones) {
      if (p) {
        c.phones->emplace_back(entities::phoneEntryAs<entities::NonCrmPhonesTypes>(*p));
      } else {
        // A null entry is kept as an empty slot, so the entries stay at the same positions as in
        // the source.
        c.phones->emplace_back(std::nullopt);
      }
    }
  }
  if (g.address) c.address = entities::addressAs<entities::NonCrmAddressType>(*g.address);
  return c;
}

entities::Voicemail voicemailFromGraphql(const graphql::Voicemail& g) {
  entities::Voicemail v = entities::voicemailFrom(g);
  // The mapping is added after voicemailFrom has made the record, and its two halves are copied
  // even if one of them is absent.
  if (g.contactMapping) {
    v.contactMapping = contact_mapping::ContactMapping{g.contactMapping->contactId, g.contactMapping->contactName};
  }
  return v;
}

entities::Campaign campaignFromGraphql(const graphql::Campaign& g) {
  entities::Campaign c;
  c.campaignId = g.campaignId;
  c.campaignName = g.campaignName;
  c.groupId = g.groupId;
  c.active = g.active;
  c.wrapUpTime = g.wrapUpTime;
  c.maxBusyRetries = g.maxBusyRetries;
  c.maxNoAnswerRetries = g.maxNoAnswerRetries;
  c.maxVoicemailRetries = g.maxVoicemailRetries;
  c.maxRingingTime = g.maxRingingTime;
  c.busyRetryInterval = g.busyRetryInterval;
  c.voicemailRetryInterval = g.voicemailRetryInterval;
  c.noAnswerRetryInterval = g.noAnswerRetryInterval;
  c.ddi = g.ddi;
  c.prioritizeUncalled = g.prioritizeUncalled;
  c.startDate = g.startDate;
  c.endDate = g.endDate;
  c.description = g.description;
  c.isDeleted = g.isDeleted;
  c.isDraft = g.isDraft;
  c.agentCount = g.agentCount;
  c.contactCount = g.contactCount;
  c.priority = g.priority;
  c.createdAt = g.createdAt;
  c.updatedAt = g.updatedAt;
  c.deletedAt = g.deletedAt;
  return c;
}

entities::Teammate teammateFromGraphql(const graphql::Teammate& g) {
  entities::Teammate t;
  t.id = g.id;
  t.firstName = g.firstName;
  t.lastName = g.lastName;
  t.email = g.email;
  t.role = enumNameText(std::optional(g.role));
  t.extension = g.extension;
  t.timezone = g.timezone;
  t.emergencyAddress = g.emergencyAddress;
  t.emergencyPhoneNumber = g.emergencyPhoneNumber;
  if (g.image) t.imageUrl = g.image->url;
  if (g.defaultPhoneNumber) t.defaultPhoneNumber = teammateNumber(*g.defaultPhoneNumber);
  // The source list is not optional, so the result is always present, even for a teammate without
  // numbers.
  t.phoneNumbers.emplace();
  for (const auto& n : g.phoneNumbers) t.phoneNumbers->push_back(teammateNumber(n));
  // Without the check an absent presence would be stored as an empty text instead of staying
  // absent.
  if (g.presence) t.presence = enumNameText(g.presence).toStdString();
  t.createdAt = g.createdAt;
  t.updatedAt = g.updatedAt;
  t.teamIds = texts(g.teamIds);
  t.supervisedTeamIds = texts(g.supervisedTeamIds);
  return t;
}

}  // namespace conversions
