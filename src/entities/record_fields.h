#pragma once
// The fields a record carries over unchanged between its forms: the back end's type,
// the list model, the stored record and the entity share these names, so each list is
// kept once here and every conversion copies it, then handles only the fields that
// differ.

#include "entities/call.h"
#include "entities/contact.h"
#include "entities/product.h"
#include "entities/queue_call.h"
#include "entities/voicemail.h"

namespace entities {

// What describes a call, without its duration, recorded flag, start time and contact,
// whose forms differ.
template <class From, class To>
void copyCallFields(const From& f, To& t) {
  t.callId = f.callId;
  t.id = f.id;
  t.typeName = f.typeName;
  t.status = f.status;
  t.direction = f.direction;
  t.callerPhoneNumber = f.callerPhoneNumber;
  t.calleePhoneNumber = f.calleePhoneNumber;
  t.recordingDuration = f.recordingDuration;
  t.transcribedText = f.transcribedText;
  t.userId = f.userId;
  t.answeredAt = f.answeredAt;
  t.callerName = f.callerName;
  t.calleeName = f.calleeName;
  t.queueName = f.queueName;
  t.interactionId = f.interactionId;
  t.deviceType = f.deviceType;
  t.phoneType = f.phoneType;
  t.categoryId = f.categoryId;
  t.category = f.category;
}

// What describes a queue call, without its key, wait, length and the parties, whose
// forms differ.
template <class From, class To>
void copyQueueCallFields(const From& f, To& t) {
  t.id = f.id;
  t.queueId = f.queueId;
  t.interactionId = f.interactionId;
  t.queueName = f.queueName;
  t.queueNumber = f.queueNumber;
  t.status = f.status;
  t.callId = f.callId;
  t.userId = f.userId;
  t.createdAt = f.createdAt;
  t.isRecorded = f.isRecorded;
  t.recordingDuration = f.recordingDuration;
  t.dateTime = f.dateTime;
  t.categoryId = f.categoryId;
  t.category = f.category;
}

// One phone entry of a service-kept contact, in any of its forms.
template <class To, class From>
To phoneEntryAs(const From& p) {
  return To{p.name, p.number, p.strippedNumber, p.e164number, p.nationalNumber, p.dialCountryCode};
}

// The postal address of a service-kept contact, in any of its forms.
template <class To, class From>
To addressAs(const From& a) {
  return To{a.address1, a.address2, a.city, a.zipCode};
}

// Everything of a contact but its number and e-mail lists, "updatedAt", phones and
// address, whose forms differ.
template <class From, class To>
void copyContactFields(const From& f, To& t) {
  t.id = f.id;
  t.firstName = f.firstName;
  t.lastName = f.lastName;
  t.entity = f.entity;
  t.defaultContact = f.defaultContact;
  t.companyName = f.companyName;
  t.defaultSetByUserId = f.defaultSetByUserId;
  t.defaultSetByFullName = f.defaultSetByFullName;
  t.deeplinkUrl = f.deeplinkUrl;
  t.isInContactGroup = f.isInContactGroup;
  t.lastSyncDate = f.lastSyncDate;
  t.customerId = f.customerId;
  t.updatedOn = f.updatedOn;
  t.countryCode = f.countryCode;
  t.type = f.type;
  t.createdByUserId = f.createdByUserId;
  t.updatedByUserId = f.updatedByUserId;
  t.createdOn = f.createdOn;
  t.externalContactId = f.externalContactId;
  t.department = f.department;
  t.company = f.company;
  t.instanceId = f.instanceId;
  t.clientConnectorId = f.clientConnectorId;
  t.owner = f.owner;
  t.createdByUserName = f.createdByUserName;
  t.updatedByUserName = f.updatedByUserName;
  t.emailAddress = f.emailAddress;
  t.title = f.title;
  t.teamId = f.teamId;
}

// Everything of a voicemail but its read and deleted flags and its contact mapping.
template <class From, class To>
void copyVoicemailFields(const From& f, To& t) {
  t.id = f.id;
  t.userId = f.userId;
  t.customerId = f.customerId;
  t.callerId = f.callerId;
  t.callerIdName = f.callerIdName;
  t.number = f.number;
  t.numberName = f.numberName;
  t.emailSent = f.emailSent;
  t.emailError = f.emailError;
  t.accessKey = f.accessKey;
  t.storageId = f.storageId;
  t.transcribed = f.transcribed;
  t.fileSize = f.fileSize;
  t.duration = f.duration;
  t.transcribedText = f.transcribedText;
  t.createdAt = f.createdAt;
  t.updatedAt = f.updatedAt;
}

// A voicemail entity from another form; an unknown read or deleted flag is false. The
// contact mapping is left to the caller.
template <class From>
Voicemail voicemailFrom(const From& f) {
  Voicemail v;
  copyVoicemailFields(f, v);
  v.isRead = f.isRead.value_or(false);
  v.isDeleted = f.isDeleted.value_or(false);
  return v;
}

// Everything of a product but its id; each allowance goes through `allowance`.
template <class From, class To, class AllowanceFn>
void copyProductFields(const From& f, To& t, AllowanceFn allowance) {
  t.isoCountryCode = f.isoCountryCode;
  t.countryName = f.countryName;
  t.description = f.description;
  t.type = f.type;
  t.name = f.name;
  t.externalProductId = f.externalProductId;
  if (f.smsAllowance) t.smsAllowance = allowance(*f.smsAllowance);
  if (f.callsAllowance) t.callsAllowance = allowance(*f.callsAllowance);
}

}  // namespace entities
