#include "graphql/conversions/feature_records.h"

#include "graphql/conversions/call_conversions.h"

namespace conversions {

namespace {

QStringList texts(const std::vector<QString>& list) { return QStringList(list.begin(), list.end()); }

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
  c.id = g.id;
  c.firstName = g.firstName;
  c.lastName = g.lastName;
  c.entity = g.entity;
  c.defaultContact = g.defaultContact;
  c.phoneNumbers = texts(g.phoneNumbers);
  c.emails = texts(g.emails);
  c.companyName = g.companyName;
  c.defaultSetByUserId = g.defaultSetByUserId;
  c.defaultSetByFullName = g.defaultSetByFullName;
  c.deeplinkUrl = g.deeplinkUrl;
  c.updatedAt = g.updatedAt;
  c.isInContactGroup = g.isInContactGroup;
  c.lastSyncDate = g.lastSyncDate;
  c.customerId = g.customerId;
  if (g.phones) {
    c.phones.emplace();
    for (const auto& p : *g.phones) {
      if (p) {
        c.phones->emplace_back(entities::NonCrmPhonesTypes{p->name, p->number, p->strippedNumber, p->e164number,
                                                           p->nationalNumber, p->dialCountryCode});
      } else {
        c.phones->emplace_back(std::nullopt);
      }
    }
  }
  c.updatedOn = g.updatedOn;
  c.countryCode = g.countryCode;
  c.type = g.type;
  c.createdByUserId = g.createdByUserId;
  c.updatedByUserId = g.updatedByUserId;
  c.createdOn = g.createdOn;
  c.externalContactId = g.externalContactId;
  c.department = g.department;
  if (g.address) {
    c.address = entities::NonCrmAddressType{g.address->address1, g.address->address2, g.address->city,
                                            g.address->zipCode};
  }
  c.company = g.company;
  c.instanceId = g.instanceId;
  c.clientConnectorId = g.clientConnectorId;
  c.owner = g.owner;
  c.createdByUserName = g.createdByUserName;
  c.updatedByUserName = g.updatedByUserName;
  c.emailAddress = g.emailAddress;
  c.title = g.title;
  c.teamId = g.teamId;
  return c;
}

entities::Voicemail voicemailFromGraphql(const graphql::Voicemail& g) {
  entities::Voicemail v;
  v.id = g.id;
  v.userId = g.userId;
  v.customerId = g.customerId;
  v.isRead = g.isRead.value_or(false);
  v.isDeleted = g.isDeleted.value_or(false);
  v.callerId = g.callerId;
  v.callerIdName = g.callerIdName;
  v.number = g.number;
  v.numberName = g.numberName;
  v.emailSent = g.emailSent;
  v.emailError = g.emailError;
  v.accessKey = g.accessKey;
  v.storageId = g.storageId;
  v.transcribed = g.transcribed;
  v.fileSize = g.fileSize;
  v.duration = g.duration;
  v.transcribedText = g.transcribedText;
  v.createdAt = g.createdAt;
  v.updatedAt = g.updatedAt;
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
  t.phoneNumbers.emplace();
  for (const auto& n : g.phoneNumbers) t.phoneNumbers->push_back(teammateNumber(n));
  if (g.presence) t.presence = enumNameText(g.presence).toStdString();
  t.createdAt = g.createdAt;
  t.updatedAt = g.updatedAt;
  t.teamIds = texts(g.teamIds);
  t.supervisedTeamIds = texts(g.supervisedTeamIds);
  return t;
}

}  // namespace conversions
