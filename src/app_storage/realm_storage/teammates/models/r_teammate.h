#pragma once
// The stored colleagues of the company, each with its phone numbers embedded.

#include "app_storage/realm_storage/record.h"
#include "entities/teammate.h"

namespace app_storage {

namespace r_teammate {

class RPhoneNumber : public Record {
 public:
  struct Fields {
    std::optional<bool> active;  // true when left out
    std::optional<QString> name;
    std::optional<QString> routingData;
    std::optional<QString> routingLocationName;
    std::optional<core::DateTime> updatedAt;
    std::optional<QString> ownershipType;
    std::optional<QString> carrier;
    std::optional<bool> isSms;
    std::optional<QString> status;
    std::optional<QString> accountName;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> country;
  };
  static const object_db::ClassSchema& schema();
  RPhoneNumber(const QString& id, const QString& number, const QString& routingType, const core::DateTime& createdAt,
               const Fields& f = {});
  explicit RPhoneNumber(object_db::Object o) : Record(std::move(o)) {}
  // A map without "active" gives an active number.
  static RPhoneNumber fromEJson(const Json& json);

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
  KQ_OPT_TEXT(carrier)
  KQ_OPT_BOOL(isSms)
  KQ_OPT_TEXT(status)
  KQ_OPT_TEXT(accountName)
  KQ_OPT_TEXT(city)
  KQ_OPT_TEXT(state)
  KQ_OPT_TEXT(country)

  entities::TeammatePhoneNumber toEntity() const;
};

}  // namespace r_teammate

class RTeammate : public Record {
 public:
  struct Fields {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<bool> active;
    std::optional<QString> email;
    std::optional<QString> role;
    std::optional<QString> status;
    std::optional<QString> extension;
    std::optional<QString> timezone;
    std::optional<QString> emergencyAddress;
    std::optional<QString> emergencyPhoneNumber;
    std::optional<QString> imageUrl;
    std::optional<QString> presence;
    std::optional<QString> presenceStatus;
    std::optional<core::DateTime> createdAt;
    std::optional<core::DateTime> updatedAt;
  };
  static const object_db::ClassSchema& schema();
  explicit RTeammate(const QString& id, const Fields& f = {});
  explicit RTeammate(object_db::Object o) : Record(std::move(o)) {}
  static RTeammate fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_OPT_TEXT(firstName)
  KQ_OPT_TEXT(lastName)
  KQ_OPT_BOOL(active)
  KQ_OPT_TEXT(email)
  KQ_OPT_TEXT(role)
  KQ_OPT_TEXT(status)
  KQ_OPT_TEXT(extension)
  KQ_OPT_TEXT(timezone)
  KQ_OPT_TEXT(emergencyAddress)
  KQ_OPT_TEXT(emergencyPhoneNumber)
  KQ_OPT_TEXT(imageUrl)
  KQ_LINK(r_teammate::RPhoneNumber, defaultPhoneNumber)
  KQ_LIST(r_teammate::RPhoneNumber, phoneNumbers)
  KQ_OPT_TEXT(presence)
  KQ_OPT_TEXT(presenceStatus)
  KQ_OPT_TIME(createdAt)
  KQ_OPT_TIME(updatedAt)
  KQ_TEXTS(teamIds)
  KQ_TEXTS(supervisedTeamIds)

  // The number becomes the teammate's embedded default number.
  void setDefaultPhoneNumber(const std::optional<r_teammate::RPhoneNumber>& n) { setLink(u"defaultPhoneNumber", n); }
  void appendPhoneNumber(const r_teammate::RPhoneNumber& n) { object_.append(u"phoneNumbers", n.object()); }
  void appendTeamId(const QString& id) { object_.append(u"teamIds", id); }
  void appendSupervisedTeamId(const QString& id) { object_.append(u"supervisedTeamIds", id); }

  // The colleague as the contacts screens show it; presence from the stored text.
  entities::Teammate toTeammate() const;
};

// "AVAILABLE", "BUSY" or "OFFLINE" for those texts in any letter case (whole, not
// trimmed); "NONE" for anything else and for none.
QString mapPresenceStatusFromString(const std::optional<QString>& stored);

}  // namespace app_storage
