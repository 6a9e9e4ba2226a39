#pragma once
// The stored signed-in user and the records it links: picture, own numbers, teams,
// SIP credentials and credential sets. Picture and credential sets are parts of the
// user (no key), so two users or two sets never share one stored record.

#include "app_storage/realm_storage/record.h"
#include "app_storage/realm_storage/users/models/r_product.h"
#include "app_storage/realm_storage/users/models/r_user_settings.h"
#include "entities/auth/user.h"

namespace app_storage {

class RImage : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RImage(std::optional<qint64> id, const QString& url, std::optional<QString> caption = std::nullopt);
  explicit RImage(object_db::Object o) : Record(std::move(o)) {}
  static RImage fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_TEXT(url)
  KQ_OPT_TEXT(caption)

  auth::Image toEntity() const;
  Json toJson() const;
};

namespace r_user {

class RPhoneNumber : public Record {
 public:
  struct Fields {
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
  RPhoneNumber(const QString& id, bool active, const QString& number, const QString& routingType,
               const core::DateTime& createdAt, const Fields& f = {});
  explicit RPhoneNumber(object_db::Object o) : Record(std::move(o)) {}
  static RPhoneNumber fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_BOOL(active)
  KQ_OPT_TEXT(name)
  KQ_TEXT(number)
  KQ_TEXT(routingType)
  KQ_OPT_TEXT(routingData)
  KQ_OPT_TEXT(routingLocationName)
  KQ_TIME(createdAt)
  KQ_OPT_TIME(updatedAt)
  KQ_OPT_TEXT(ownershipType)
  KQ_OPT_TEXT(carrier)
  KQ_OPT_BOOL(isSms)
  KQ_OPT_TEXT(status)
  KQ_OPT_TEXT(accountName)
  KQ_OPT_TEXT(city)
  KQ_OPT_TEXT(state)
  KQ_OPT_TEXT(country)

  auth::PhoneNumber toEntity() const;
  Json toJson() const;
};

class RTeam : public Record {
 public:
  static const object_db::ClassSchema& schema();
  RTeam(const QString& id, const QString& typename_, const QString& name);
  explicit RTeam(object_db::Object o) : Record(std::move(o)) {}
  static RTeam fromEJson(const Json& json);

  KQ_TEXT(id)
  QString typename_() const { return textOr(u"typename"); }
  KQ_TEXT(name)

  auth::Team toEntity() const;
  Json toJson() const;
};

}  // namespace r_user

class RSipCredentials : public Record {
 public:
  static const object_db::ClassSchema& schema();
  RSipCredentials(const QString& username, const QString& password);
  explicit RSipCredentials(object_db::Object o) : Record(std::move(o)) {}
  static RSipCredentials fromEJson(const Json& json);

  KQ_TEXT(username)
  // Empty when the file was opened without its key.
  KQ_TEXT(password)

  auth::SipCredentials toEntity() const;
  // Holds the password: never for a log line.
  Json toJson() const;
};

class RCredentials : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RCredentials(std::optional<QString> username, std::optional<QString> password = std::nullopt,
                        std::optional<QString> deviceType = std::nullopt,
                        const std::vector<std::optional<QString>>& urls = {});
  explicit RCredentials(object_db::Object o) : Record(std::move(o)) {}
  static RCredentials fromEJson(const Json& json);

  KQ_OPT_TEXT(username)
  KQ_OPT_TEXT(password)
  KQ_OPT_TEXT(deviceType)
  KQ_OPT_TEXTS(urls)

  auth::Credentials toEntity() const;
  // Holds the password: never for a log line.
  Json toJson() const;
};

class RUser : public Record {
 public:
  struct Fields {
    std::optional<core::DateTime> updatedAt;
    std::optional<QString> companyName;
    std::optional<QString> jobTitle;
    std::optional<QString> department;
    std::optional<QString> timezone;
    std::optional<QString> emergencyAddress;
    std::optional<QString> emergencyPhoneNumber;
    std::optional<RImage> image;
    std::optional<r_user::RPhoneNumber> defaultPhoneNumber;
    std::optional<QString> defaultOutboundCallerId;
    std::vector<r_user::RPhoneNumber> phoneNumbers;
    std::optional<RSipCredentials> sipCredentials;
    std::vector<RCredentials> credentials;
    std::optional<RUserSettings> userSettings;
    std::optional<QString> locationId;
    std::vector<r_user::RTeam> teams;
    std::vector<std::optional<QString>> supervisedTeamIds;
    std::optional<RUserPermissionVoicemail> voicemail;
    std::optional<QString> customerId;
    std::optional<QString> status;
    std::optional<QString> presenceStatus;
    std::optional<QString> productId;
    std::optional<QString> productName;
    std::optional<RProduct> product;
  };
  static const object_db::ClassSchema& schema();
  RUser(const QString& id, const QString& typename_, const core::DateTime& createdAt, const QString& firstName,
        const QString& lastName, const QString& email, const QString& role, const QString& extension,
        const Fields& f = {});
  explicit RUser(object_db::Object o) : Record(std::move(o)) {}
  static RUser fromEJson(const Json& json);

  KQ_TEXT(id)
  QString typename_() const { return textOr(u"typename"); }
  KQ_TIME(createdAt)
  KQ_OPT_TIME(updatedAt)
  KQ_TEXT(firstName)
  KQ_TEXT(lastName)
  KQ_TEXT(email)
  KQ_TEXT(role)
  KQ_TEXT(extension)
  KQ_OPT_TEXT(companyName)
  KQ_OPT_TEXT(jobTitle)
  KQ_OPT_TEXT(department)
  KQ_OPT_TEXT(timezone)
  KQ_OPT_TEXT(emergencyAddress)
  KQ_OPT_TEXT(emergencyPhoneNumber)
  KQ_LINK(RImage, image)
  KQ_LINK(r_user::RPhoneNumber, defaultPhoneNumber)
  KQ_OPT_TEXT(defaultOutboundCallerId)
  KQ_LIST(r_user::RPhoneNumber, phoneNumbers)
  KQ_LINK(RSipCredentials, sipCredentials)
  KQ_LIST(RCredentials, credentials)
  KQ_LINK(RUserSettings, userSettings)
  KQ_OPT_TEXT(locationId)
  KQ_LIST(r_user::RTeam, teams)
  KQ_OPT_TEXTS(supervisedTeamIds)
  KQ_LINK(RUserPermissionVoicemail, voicemail)
  KQ_OPT_TEXT(customerId)
  KQ_OPT_TEXT(status)
  KQ_OPT_TEXT(presenceStatus)
  KQ_OPT_TEXT(productId)
  KQ_OPT_TEXT(productName)
  KQ_LINK(RProduct, product)

  // Inside a write transaction when the record is stored.
  void setDefaultOutboundCallerId(const std::optional<QString>& v) { object_.set(u"defaultOutboundCallerId", v); }

  auth::User toEntity() const;
  // Holds the SIP passwords: never for a log line.
  Json toJson() const;
};

}  // namespace app_storage
