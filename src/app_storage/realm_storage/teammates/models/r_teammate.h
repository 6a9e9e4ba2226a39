#pragma once
// The stored colleagues of the company, each with its phone numbers embedded.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the conversions to and from the entity follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "app_storage/realm_storage/phone_number_fields.h"
#include "entities/teammate.h"

namespace app_storage {

namespace r_teammate {

#define KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS(F) \
  F(TEXT_P, id)                              \
  KQ_PHONE_NUMBER_ROUTING_FIELDS(F)          \
  KQ_PHONE_NUMBER_LINE_FIELDS(F)

class RPhoneNumber : public Record {
  KQ_DECLARED_FIELDS(KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS)
  // A map without "active" gives an active number.
  KQ_DECLARED_RECORD(RPhoneNumber, entities::TeammatePhoneNumber, KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS)
  RPhoneNumber(const QString& id, const QString& number, const QString& routingType, const core::DateTime& createdAt,
               const Fields& f = {}, bool active = true);
  // The entity's fields; a number without a routing type keeps an empty one.
  static RPhoneNumber fromEntity(const entities::TeammatePhoneNumber& n);
};

}  // namespace r_teammate

#define KQ_R_TEAMMATE_FIELDS(F)                                \
  F(KEY_P, id)                                                 \
  F(OPT_TEXT_IX, firstName)                                    \
  F(OPT_TEXT_IX, lastName)                                     \
  F(OPT_BOOL, active)                                          \
  F(OPT_TEXT, email)                                           \
  F(OPT_TEXT, role)                                            \
  F(OPT_TEXT, status)                                          \
  F(OPT_TEXT_IX, extension)                                    \
  F(OPT_TEXT, timezone)                                        \
  F(OPT_TEXT, emergencyAddress)                                \
  F(OPT_TEXT, emergencyPhoneNumber)                            \
  F(OPT_TEXT, imageUrl)                                        \
  F(LINK, defaultPhoneNumber, r_teammate::RPhoneNumber)        \
  F(LIST, phoneNumbers, r_teammate::RPhoneNumber)              \
  F(OPT_TEXT_BY_HAND, presence)                                \
  F(OPT_TEXT_BY_HAND, presenceStatus)                          \
  F(OPT_TIME, createdAt)                                       \
  F(OPT_TIME, updatedAt)                                       \
  F(TEXTS, teamIds)                                            \
  F(TEXTS, supervisedTeamIds)

class RTeammate : public Record {
  KQ_DECLARED_FIELDS(KQ_R_TEAMMATE_FIELDS)
  // toJson: the colleague's own form.
  KQ_DECLARED_STORED(RTeammate, KQ_R_TEAMMATE_FIELDS)
  KQ_DECLARED_COPY(KQ_R_TEAMMATE_FIELDS)
  explicit RTeammate(const QString& id, const Fields& f = {});
  // The colleague's fields by name, and its presence when it is a text; the presence
  // status is not written: a colleague read back has the presence NONE until the
  // presence feed tells otherwise.
  static RTeammate fromEntity(const entities::Teammate& teammate);

  void appendPhoneNumber(const r_teammate::RPhoneNumber& n) { object_.append(u"phoneNumbers", n.object()); }

  // The colleague as the contacts screens show it; presence from the stored text.
  entities::Teammate toTeammate() const;
};

// "AVAILABLE", "BUSY" or "OFFLINE" for those texts in any letter case (whole, not
// trimmed); "NONE" for anything else and for none.
QString mapPresenceStatusFromString(const std::optional<QString>& stored);

}  // namespace app_storage
