#pragma once
// The stored signed-in user and the records it links: picture, own numbers, teams,
// SIP credentials and credential sets. Picture and credential sets are parts of the
// user (no key), so two users or two sets never share one stored record.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the conversions to and from the entity follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "app_storage/realm_storage/phone_number_fields.h"
#include "app_storage/realm_storage/users/models/r_product.h"
#include "app_storage/realm_storage/users/models/r_user_settings.h"
#include "entities/auth/user.h"

namespace app_storage {

#define KQ_R_IMAGE_FIELDS(F) \
  F(OPT_INT_P, id)           \
  F(TEXT_P, url)             \
  F(OPT_TEXT, caption)

class RImage : public Record {
  KQ_DECLARED_FIELDS(KQ_R_IMAGE_FIELDS)
  KQ_DECLARED_RECORD(RImage, auth::Image, KQ_R_IMAGE_FIELDS)
  RImage(std::optional<qint64> id, const QString& url, const Fields& f = {});
  // The picture has no id of its own.
  static RImage fromEntity(const auth::Image& i) { return RImage(std::nullopt, i.url, fieldsFrom(i)); }
};

namespace r_user {

#define KQ_R_USER_PHONE_NUMBER_FIELDS(F) \
  F(KEY_P, id)                           \
  F(BOOL_OR_TRUE_P, active)              \
  F(OPT_TEXT, name)                      \
  F(TEXT_P, number)                      \
  F(TEXT_P, routingType)                 \
  F(OPT_TEXT, routingData)               \
  F(OPT_TEXT, routingLocationName)       \
  F(TIME_P, createdAt)                   \
  F(OPT_TIME, updatedAt)                 \
  F(OPT_TEXT, ownershipType)             \
  KQ_PHONE_NUMBER_LINE_FIELDS(F)

class RPhoneNumber : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_PHONE_NUMBER_FIELDS)
  KQ_DECLARED_RECORD(RPhoneNumber, auth::PhoneNumber, KQ_R_USER_PHONE_NUMBER_FIELDS)
  RPhoneNumber(const QString& id, bool active, const QString& number, const QString& routingType,
               const core::DateTime& createdAt, const Fields& f = {});
  static RPhoneNumber fromEntity(const auth::PhoneNumber& n) {
    return RPhoneNumber(n.id, n.active, n.number, n.routingType, n.createdAt, fieldsFrom(n));
  }
};

#define KQ_R_USER_TEAM_FIELDS(F) \
  F(KEY_P, id)                   \
  F(TYPENAME_P, typename_)       \
  F(TEXT_P, name)

class RTeam : public Record {
  KQ_DECLARED_RECORD(RTeam, auth::Team, KQ_R_USER_TEAM_FIELDS)
  RTeam(const QString& id, const QString& typename_, const QString& name);
  static RTeam fromEntity(const auth::Team& t) { return RTeam(t.id, t.typename_, t.name); }
};

}  // namespace r_user

#define KQ_R_SIP_CREDENTIALS_FIELDS(F) \
  F(KEY_P, username)                   \
  F(SECRET_P, password)

class RSipCredentials : public Record {
  // password: empty when the file was opened without its key. toJson holds the
  // password: never for a log line.
  KQ_DECLARED_RECORD(RSipCredentials, auth::SipCredentials, KQ_R_SIP_CREDENTIALS_FIELDS)
  RSipCredentials(const QString& username, const QString& password);
  static RSipCredentials fromEntity(const auth::SipCredentials& c) { return RSipCredentials(c.username, c.password); }
};

#define KQ_R_CREDENTIALS_FIELDS(F) \
  F(OPT_TEXT, username)            \
  F(OPT_SECRET, password)          \
  F(OPT_TEXT, deviceType)          \
  F(OPT_TEXTS, urls)

class RCredentials : public Record {
  KQ_DECLARED_FIELDS(KQ_R_CREDENTIALS_FIELDS)
  // toJson holds the password: never for a log line.
  KQ_DECLARED_RECORD(RCredentials, auth::Credentials, KQ_R_CREDENTIALS_FIELDS)
  explicit RCredentials(const Fields& f = {});
  static RCredentials fromEntity(const auth::Credentials& c) { return RCredentials(fieldsFrom(c)); }
};

#define KQ_R_USER_FIELDS(F)                                \
  F(KEY_P, id)                                             \
  F(TYPENAME_P, typename_)                                 \
  F(TIME_P, createdAt)                                     \
  F(OPT_TIME, updatedAt)                                   \
  F(TEXT_P, firstName)                                     \
  F(TEXT_P, lastName)                                      \
  F(TEXT_P, email)                                         \
  F(TEXT_P, role)                                          \
  F(TEXT_P, extension)                                     \
  F(OPT_TEXT, companyName)                                 \
  F(OPT_TEXT, jobTitle)                                    \
  F(OPT_TEXT, department)                                  \
  F(OPT_TEXT, timezone)                                    \
  F(OPT_TEXT, emergencyAddress)                            \
  F(OPT_TEXT, emergencyPhoneNumber)                        \
  F(LINK, image, RImage)                                   \
  F(LINK, defaultPhoneNumber, r_user::RPhoneNumber)        \
  F(OPT_TEXT, defaultOutboundCallerId)                     \
  F(LIST, phoneNumbers, r_user::RPhoneNumber)              \
  F(LINK, sipCredentials, RSipCredentials)                 \
  F(LIST, credentials, RCredentials)                       \
  F(LINK, userSettings, RUserSettings)                     \
  F(OPT_TEXT, locationId)                                  \
  F(LIST, teams, r_user::RTeam)                            \
  F(OPT_TEXTS, supervisedTeamIds)                          \
  F(LINK, voicemail, RUserPermissionVoicemail)             \
  F(OPT_TEXT, customerId)                                  \
  F(OPT_TEXT, status)                                      \
  F(OPT_TEXT, presenceStatus)                              \
  F(OPT_TEXT, productId)                                   \
  F(OPT_TEXT, productName)                                 \
  F(LINK, product, RProduct)

class RUser : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_FIELDS)
  // toJson: the user's own form, the settings in theirs; it holds the SIP passwords:
  // never for a log line.
  KQ_DECLARED_RECORD(RUser, auth::User, KQ_R_USER_FIELDS)
  RUser(const QString& id, const QString& typename_, const core::DateTime& createdAt, const QString& firstName,
        const QString& lastName, const QString& email, const QString& role, const QString& extension,
        const Fields& f = {});
  // A new record tree, not yet stored, for AppStorage.saveUser; writes the six product
  // trace lines when the user has a product.
  static RUser fromEntity(const auth::User& user);

  // Inside a write transaction when the record is stored.
  void setDefaultOutboundCallerId(const std::optional<QString>& v) { object_.set(u"defaultOutboundCallerId", v); }
};

}  // namespace app_storage
