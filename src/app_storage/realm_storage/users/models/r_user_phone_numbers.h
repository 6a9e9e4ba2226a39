#pragma once
// The last known list of the signed-in user's own numbers, for the caller-id chooser
// when the back end cannot be asked.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters and the JSON
// form follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "app_storage/realm_storage/phone_number_fields.h"
#include "graphql/schema_types.h"

namespace app_storage {

namespace r_user_phone_numbers {

#define KQ_R_OWN_PHONE_NUMBER_FIELDS(F) \
  F(KEY_P, id)                          \
  KQ_PHONE_NUMBER_ROUTING_FIELDS(F)

class RPhoneNumber : public Record {
  KQ_DECLARED_FIELDS(KQ_R_OWN_PHONE_NUMBER_FIELDS)
  KQ_DECLARED_STORED(RPhoneNumber, KQ_R_OWN_PHONE_NUMBER_FIELDS)
  RPhoneNumber(const QString& id, const QString& number, const QString& routingType, const core::DateTime& createdAt,
               const Fields& f = {}, bool active = true);
  // The record of a number the back end gave: the members' names as texts, no routing data.
  static RPhoneNumber fromGraphql(const graphql::PhoneNumber& number);

  // A routing type that names no member reads as NOT_ROUTED; the stored ownership type
  // is carried back, so offline shows the same ownership as online.
  graphql::PhoneNumber toSchemaPhoneNumber() const;
};

}  // namespace r_user_phone_numbers

#define KQ_R_USER_PHONE_NUMBERS_FIELDS(F) \
  F(KEY_P, userId)                        \
  F(LIST, phoneNumbers, r_user_phone_numbers::RPhoneNumber)

class RUserPhoneNumbers : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_PHONE_NUMBERS_FIELDS)
  KQ_DECLARED_STORED(RUserPhoneNumbers, KQ_R_USER_PHONE_NUMBERS_FIELDS)
  explicit RUserPhoneNumbers(const QString& userId, const std::vector<r_user_phone_numbers::RPhoneNumber>& numbers = {});
};

}  // namespace app_storage
