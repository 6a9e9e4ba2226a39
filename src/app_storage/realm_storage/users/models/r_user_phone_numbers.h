#pragma once
// The last known list of the signed-in user's own numbers, for the caller-id chooser
// when the back end cannot be asked.

#include "app_storage/realm_storage/record.h"
#include "graphql/schema_types.h"

namespace app_storage {

namespace r_user_phone_numbers {

class RPhoneNumber : public Record {
 public:
  struct Fields {
    std::optional<bool> active;  // true when left out
    std::optional<QString> name;
    std::optional<QString> ownershipType;
    std::optional<QString> routingData;
    std::optional<QString> routingLocationName;
    std::optional<core::DateTime> updatedAt;
  };
  static const object_db::ClassSchema& schema();
  RPhoneNumber(const QString& id, const QString& number, const QString& routingType, const core::DateTime& createdAt,
               const Fields& f = {});
  explicit RPhoneNumber(object_db::Object o) : Record(std::move(o)) {}
  static RPhoneNumber fromEJson(const Json& json);
  // The record of a number the back end gave: the members' names as texts, no routing data.
  static RPhoneNumber fromGraphql(const graphql::PhoneNumber& number);

  KQ_TEXT(id)
  KQ_TEXT(number)
  KQ_TEXT(routingType)
  KQ_TIME(createdAt)
  bool active() const { return object_.boolean(u"active").value_or(true); }
  KQ_OPT_TEXT(name)
  KQ_OPT_TEXT(routingData)
  KQ_OPT_TEXT(routingLocationName)
  KQ_OPT_TIME(updatedAt)
  KQ_OPT_TEXT(ownershipType)

  // A routing type that names no member reads as NOT_ROUTED; the stored ownership type
  // is carried back, so offline shows the same ownership as online.
  graphql::PhoneNumber toSchemaPhoneNumber() const;
};

}  // namespace r_user_phone_numbers

class RUserPhoneNumbers : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RUserPhoneNumbers(const QString& userId, const std::vector<r_user_phone_numbers::RPhoneNumber>& numbers = {});
  explicit RUserPhoneNumbers(object_db::Object o) : Record(std::move(o)) {}
  static RUserPhoneNumbers fromEJson(const Json& json);

  KQ_TEXT(userId)
  KQ_LIST(r_user_phone_numbers::RPhoneNumber, phoneNumbers)
};

}  // namespace app_storage
