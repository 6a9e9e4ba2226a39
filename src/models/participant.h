#pragma once
// The other party of a call as the client knows it, and the participant map that the
// place-call, add-to-call and transfer events carry.

#include "core/json.h"

#include <QString>
#include <optional>

namespace entities {
struct Contact;
struct Teammate;
}  // namespace entities

namespace models {

enum class ParticipantTypeEnum { Contact, Teammate, KestrelioUser, Anonymous };

// The member's name as declared ("Contact", "KestrelioUser").
QString participantTypeName(ParticipantTypeEnum type);
// The member for a type text in any case; anything unknown is Anonymous.
ParticipantTypeEnum participantTypeFromJson(const QString& text);

class Participant {
 public:
  Participant(QString number, QString firstName, QString lastName, QString formattedPhoneNumber,
              std::optional<QString> id, ParticipantTypeEnum participantType,
              std::optional<QString> imageUrl = std::nullopt, std::optional<QString> entity = std::nullopt,
              std::optional<QString> externalContactId = std::nullopt, std::optional<Json> data = std::nullopt);

  QString firstName;
  QString lastName;
  QString number;
  ParticipantTypeEnum participantType;
  QString formattedPhoneNumber;
  std::optional<QString> id;
  std::optional<QString> imageUrl;
  std::optional<QString> entity;  // not part of the JSON form
  std::optional<QString> externalContactId;
  std::optional<Json> data;  // an object: the record the participant was made from

  // The participant map for a contact, a colleague or any other value (in practice a
  // map with a "number" entry). `number`, when not empty, is the number to dial.
  // A contact or colleague that cannot become a participant throws
  // std::invalid_argument; a number entry that is not text throws
  // entities::JsonTypeError.
  static Json makeCallParticipant(const entities::Contact& contact, const QString& number = {});
  static Json makeCallParticipant(const entities::Teammate& teammate, const QString& number = {});
  static Json makeCallParticipant(const Json& input, const QString& number = {});

  // Throws std::invalid_argument "Contact must have at least one phone number" for a
  // contact without phoneNumbers.
  static Participant fromContact(const entities::Contact& contact,
                                 const std::optional<QString>& remoteIdentify = std::nullopt);
  // Throws std::invalid_argument "Teammate must have at least one phone number" for a
  // colleague without extension.
  static Participant fromTeammate(const entities::Teammate& teammate);
  // The colleague's first number, else its extension; never fails.
  static Participant fromTeammateByNumber(const entities::Teammate& teammate);
  // Throws entities::JsonTypeError for an entry of the wrong kind.
  static Participant fromJson(const Json& map);

  Json toJson() const;

  // First and last name joined by a blank, trimmed.
  QString fullName() const;
  // Both initials upper-cased, or absent unless both names are given.
  std::optional<QString> initials() const;
};

// A new random (version 4) UUID in its 36-character lower-case form.
QString randomUuid();

}  // namespace models
