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

// What describes a call (the shared rows of KQ_CALL_FIELDS), without its duration,
// recorded flag, start time and contact, whose forms differ.
template <class From, class To>
void copyCallFields(const From& f, To& t) {
  KQ_ENTITY_COPY(KQ_CALL_FIELDS, f, t);
}

// What describes a queue call (the shared rows of KQ_QUEUE_CALL_FIELDS), without its
// key, wait, length and the parties, whose forms differ.
template <class From, class To>
void copyQueueCallFields(const From& f, To& t) {
  KQ_ENTITY_COPY(KQ_QUEUE_CALL_FIELDS, f, t);
}

// One phone entry of a service-kept contact, in any of its forms.
template <class To, class From>
To phoneEntryAs(const From& p) {
  return KQ_ENTITY_AS(To, KQ_NON_CRM_PHONE_FIELDS, p);
}

// The postal address of a service-kept contact, in any of its forms.
template <class To, class From>
To addressAs(const From& a) {
  return KQ_ENTITY_AS(To, KQ_NON_CRM_ADDRESS_FIELDS, a);
}

// The contact fields its forms share (KQ_CONTACT_FIELDS).
template <class From, class To>
void copyContactFields(const From& f, To& t) {
  KQ_ENTITY_COPY(KQ_CONTACT_FIELDS, f, t);
}

// Everything of a voicemail but its read and deleted flags, the five fields nothing
// sets and its contact mapping (the shared rows of KQ_VOICEMAIL_FIELDS).
template <class From, class To>
void copyVoicemailFields(const From& f, To& t) {
  KQ_ENTITY_COPY(KQ_VOICEMAIL_FIELDS, f, t);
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

// The product fields its forms share (KQ_PRODUCT_FIELDS); each allowance goes through
// `allowance`.
template <class From, class To, class AllowanceFn>
void copyProductFields(const From& f, To& t, AllowanceFn allowance) {
  KQ_ENTITY_COPY(KQ_PRODUCT_FIELDS, f, t);
  if (f.smsAllowance) t.smsAllowance = allowance(*f.smsAllowance);
  if (f.callsAllowance) t.callsAllowance = allowance(*f.callsAllowance);
}

}  // namespace entities
