/*
 * Builds call participants from contacts, colleagues or JSON, and wraps them in the map that call
 * events carry. The factories reduce a raw number to its dialable form, format that for display
 * and keep the source record as JSON in data. The makeCallParticipant overloads first choose the
 * number to dial, then nest the participant, or the raw input, under "data" of an outer map. That
 * outer map has its own number, type and id, which can differ from the nested ones. A contact
 * without phoneNumbers, or a colleague with neither extension nor given number, ends in
 * std::invalid_argument.
 */
#include "models/participant.h"

#include "entities/contact.h"
#include "entities/json_read.h"
#include "entities/json_write.h"
#include "entities/teammate.h"
#include "utils/phone_number_formatter.h"

#include <QRandomGenerator>
#include <stdexcept>

namespace models {

namespace {

using entities::json::put;
using utils::PhoneNumberFormatter;

const char kContactWithoutNumber[] = "Contact must have at least one phone number";

// Expects an already processed number. Fewer than seven characters counts as an extension, so
// "1234" becomes "Ext: 1234", while seven or more go through the phone formatter.
QString formattedForMap(const QString& processed) {
  return processed.size() < 7 ? QStringLiteral("Ext: ") + processed
                              : PhoneNumberFormatter::formatPhoneNumber(processed);
}

// Shared last step of the makeCallParticipant overloads. The chosen number is processed once and
// the result serves as "number", as "e164phoneOrExtension" and as the source of the formatted
// text, so the three cannot disagree. The type is the upper-case text passed in, not one derived
// from the data.
Json participantMap(const QString& chosen, Json data, const char* type, const QString& firstName,
                    const QString& lastName, const QString& externalContactId, const QString& id) {
  const QString n = PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(chosen);
  Json m = Json::object();
  put(m, "number", n.toStdString());
  put(m, "e164phoneOrExtension", n.toStdString());
  put(m, "formattedPhoneNumber", formattedForMap(n).toStdString());
  put(m, "data", std::move(data));
  put(m, "participantType", type);
  put(m, "firstName", firstName.toStdString());
  put(m, "lastName", lastName.toStdString());
  put(m, "externalContactId", externalContactId.toStdString());
  put(m, "id", id.toStdString());
  return m;
}

// The number a contact is called on: its first structured entry (E.164 form, else as
// entered), else its first plain number. A present but empty entry list counts as none.
QString contactNumber(const entities::Contact& c) {
  // The first entry is tested too, because it can itself be empty. Only that entry is looked at:
  // if it has neither form of number, the plain list decides, even when later entries have one.
  if (c.phones && !c.phones->empty() && c.phones->front()) {
    const auto& first = *c.phones->front();
    if (first.e164number) return *first.e164number;
    if (first.number) return *first.number;
  }
  if (c.phoneNumbers.isEmpty()) throw std::invalid_argument(kContactWithoutNumber);
  return c.phoneNumbers.front();
}

// Does not ask for an extension, so callers decide which number to pass and whether a missing one
// is an error. A missing image becomes an empty text here, not an absent value.
Participant teammateParticipant(const entities::Teammate& t, const QString& rawNumber) {
  const QString n = PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(rawNumber);
  return Participant(n, t.firstName.value_or(QString()), t.lastName.value_or(QString()),
                     PhoneNumberFormatter::formatPhoneNumber(n), t.id, ParticipantTypeEnum::Teammate,
                     t.imageUrl.value_or(QString()), std::nullopt, std::nullopt, t.toJson());
}

}  // namespace

// There is no default case, so a compiler can warn when a new enum member is not handled. The
// return after the switch serves Anonymous.
QString participantTypeName(ParticipantTypeEnum type) {
  switch (type) {
    case ParticipantTypeEnum::Contact:
      return QStringLiteral("Contact");
    case ParticipantTypeEnum::Teammate:
      return QStringLiteral("Teammate");
    case ParticipantTypeEnum::KestrelioUser:
      return QStringLiteral("KestrelioUser");
    case ParticipantTypeEnum::Anonymous:
      break;
  }
  return QStringLiteral("Anonymous");
}

// Upper-casing first lets it read both the declared names that toJson writes ("Teammate") and the
// upper-case types of the outer participant map ("CONTACT").
ParticipantTypeEnum participantTypeFromJson(const QString& text) {
  const QString upper = text.toUpper();
  if (upper == u"CONTACT") return ParticipantTypeEnum::Contact;
  if (upper == u"TEAMMATE") return ParticipantTypeEnum::Teammate;
  if (upper == u"KESTRELIOUSER") return ParticipantTypeEnum::KestrelioUser;
  return ParticipantTypeEnum::Anonymous;
}

QString randomUuid() {
  quint32 words[4];
  // Four 32-bit words supply the 16 bytes, drawn from the system generator rather than a seeded
  // sequence.
  QRandomGenerator::system()->fillRange(words);
  unsigned char b[16];
  // Takes each word apart from its lowest byte up: for i = 5 it is words[1] shifted right by 8.
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(words[i / 4] >> ((i % 4) * 8));
  // The high half of byte 6 carries the version, so 0xab becomes 0x4b. The top two bits of byte 8
  // carry the variant, so 0xff becomes 0xbf. The other bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  QString out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
    // dashes fill the 36 reserved characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += u'-';
    out += QString::asprintf("%02x", b[i]);
  }
  return out;
}

// The parameters begin with the number while the members begin with the names. The first four are
// all QString, so the compiler does not notice two swapped arguments.
Participant::Participant(QString number_, QString firstName_, QString lastName_, QString formattedPhoneNumber_,
                         std::optional<QString> id_, ParticipantTypeEnum participantType_,
                         std::optional<QString> imageUrl_, std::optional<QString> entity_,
                         std::optional<QString> externalContactId_, std::optional<Json> data_)
    : firstName(std::move(firstName_)),
      lastName(std::move(lastName_)),
      number(std::move(number_)),
      participantType(participantType_),
      formattedPhoneNumber(std::move(formattedPhoneNumber_)),
      id(std::move(id_)),
      imageUrl(std::move(imageUrl_)),
      entity(std::move(entity_)),
      externalContactId(std::move(externalContactId_)),
      data(std::move(data_)) {}

Json Participant::makeCallParticipant(const entities::Contact& contact, const QString& number) {
  const QString chosen = number.isEmpty() ? contactNumber(contact) : number;
  // The nested participant is made without the chosen number, so it shows the contact's first
  // plain number even when another one is dialled. It also means that a contact with an empty
  // phoneNumbers list throws here, whatever number was given.
  return participantMap(chosen, fromContact(contact).toJson(), "CONTACT", contact.firstName.value_or(QString()),
                        contact.lastName.value_or(QString()), contact.externalContactId.value_or(QString()),
                        contact.id);
}

Json Participant::makeCallParticipant(const entities::Teammate& teammate, const QString& number) {
  // With neither a given number nor an extension this is empty, and fromTeammate below then throws
  // before a map is built.
  const QString chosen = number.isEmpty() ? teammate.extension.value_or(QString()) : number;
  // A colleague without an extension is still called on a number given for them (their
  // direct or first number); only without either is there nothing to call.
  const Participant asParticipant =
      teammate.extension || number.isEmpty() ? fromTeammate(teammate) : teammateParticipant(teammate, number);
  // The outer type is "ANONYMOUS" with a fresh random id on each call; the colleague's own type
  // and id are found only in the nested data.
  return participantMap(chosen, asParticipant.toJson(), "ANONYMOUS", teammate.firstName.value_or(QString()),
                        teammate.lastName.value_or(QString()), QString(), randomUuid());
}

Json Participant::makeCallParticipant(const Json& input, const QString& number) {
  QString chosen = number;
  // A given number wins over the map's own entry. Input that is not an object is not searched, so
  // its number stays empty, and the input is passed on as "data" unchanged.
  if (chosen.isEmpty() && input.is_object()) chosen = entities::json_read::text(input, "number").value_or(QString());
  return participantMap(chosen, input, "ANONYMOUS", QString(), QString(), QString(), randomUuid());
}

Participant Participant::fromContact(const entities::Contact& contact, const std::optional<QString>& remoteIdentify) {
  // Checked before remoteIdentify is considered, so a remote number does not make up for an empty
  // list.
  if (contact.phoneNumbers.isEmpty()) throw std::invalid_argument(kContactWithoutNumber);
  const QString raw = remoteIdentify && !remoteIdentify->isEmpty() ? *remoteIdentify : contact.phoneNumbers.front();
  const QString n = PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(raw);
  return Participant(n, contact.firstName.value_or(QString()), contact.lastName.value_or(QString()),
                     PhoneNumberFormatter::formatPhoneNumber(n), contact.id, ParticipantTypeEnum::Contact,
                     std::nullopt, contact.entity, contact.externalContactId, contact.toJson());
}

Participant Participant::fromTeammate(const entities::Teammate& teammate) {
  if (!teammate.extension) throw std::invalid_argument("Teammate must have at least one phone number");
  return teammateParticipant(teammate, *teammate.extension);
}

// Only the first listed number is tried. With no list and no extension the participant is built
// from an empty number instead of throwing, unlike in fromTeammate.
Participant Participant::fromTeammateByNumber(const entities::Teammate& teammate) {
  if (teammate.phoneNumbers && !teammate.phoneNumbers->empty()) {
    return teammateParticipant(teammate, teammate.phoneNumbers->front().number);
  }
  return teammateParticipant(teammate, teammate.extension.value_or(QString()));
}

Participant Participant::fromJson(const Json& map) {
  namespace r = entities::json_read;
  const auto type = participantTypeFromJson(r::text(map, "participantType").value_or(QStringLiteral("anonymous")));
  std::optional<Json> data;
  // Data has to be an object because it stands for a whole source record; another kind is reported
  // as a type error.
  if (const Json* d = r::find(map, "data")) {
    if (!d->is_object()) r::wrongKind("data", "an object", *d);
    data = *d;
  }
  const QString number = r::text(map, "number").value_or(QString());
  // The formatted number is computed again from "number", and a stored "formattedPhoneNumber" is
  // ignored. Missing names, image and external id become empty texts, while a missing id stays
  // absent.
  return Participant(number, r::text(map, "firstName").value_or(QString()),
                     r::text(map, "lastName").value_or(QString()), PhoneNumberFormatter::formatPhoneNumber(number),
                     r::text(map, "id"), type, r::text(map, "imageUrl").value_or(QString()), std::nullopt,
                     r::text(map, "externalContactId").value_or(QString()), std::move(data));
}

Json Participant::toJson() const {
  using namespace entities::json;
  Json m = Json::object();
  put(m, "formattedPhoneNumber", text(formattedPhoneNumber));
  put(m, "participantType", text(participantTypeName(participantType)));
  put(m, "number", text(number));
  put(m, "firstName", text(firstName));
  put(m, "lastName", text(lastName));
  put(m, "id", text(id));
  put(m, "imageUrl", text(imageUrl));
  // The link is lifted out of the source record to the top level. It stays null when there is no
  // record or the record has no such key.
  Json deeplink;
  if (data && data->is_object()) {
    const auto it = data->find("deeplinkUrl");
    if (it != data->end()) deeplink = *it;
  }
  put(m, "deeplinkUrl", std::move(deeplink));
  put(m, "externalContactId", text(externalContactId));
  // Unlike the other keys, "data" is left out altogether when absent, so fromJson finds none and
  // leaves the member unset.
  if (data) put(m, "data", *data);
  return m;
}

QString Participant::fullName() const { return (firstName + u' ' + lastName).trimmed(); }

std::optional<QString> Participant::initials() const {
  // One initial alone is not returned: "ann" and "lee" give "AL", but "ann" with an empty last
  // name gives nothing.
  if (firstName.isEmpty() || lastName.isEmpty()) return std::nullopt;
  return (firstName.left(1) + lastName.left(1)).toUpper();
}

}  // namespace models
