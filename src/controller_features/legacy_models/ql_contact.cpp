/*
 * Converts contacts and their phones between the service's JSON and the SMS feature's models.
 * QlContact::fromJSON gathers emails, teams and numbers from several possible keys and shapes,
 * tidies the numbers, and replaces a masked name with a fixed "deleted" label. Phone objects go
 * through QlPhone::fromJSON, of which the contact keeps just the assigned number. toJSON writes
 * the contact back under largely the same keys, with lists always as arrays.
 */
#include "controller_features/legacy_models/ql_contact.h"

#include "controller_features/legacy_graphql/base_loader.h"

#include <stdexcept>

namespace legacy_models {

using legacy_graphql::BaseLoader;

namespace {
QString text(const Json* map, const char* key) { return BaseLoader::stringLoader(map, key, QString()); }

Json list(const QStringList& l) {
  Json a = Json::array();
  for (const QString& s : l) a.push_back(s.toStdString());
  return a;
}

// Keeps an absent name (null) distinct from an empty one ("").
Json textOrNull(const std::optional<QString>& s) { return s ? core::toJson(*s) : Json(nullptr); }
}  // namespace

QlPhone QlPhone::fromJSON(const Json* map) const {
  QlPhone p;
  p.id = text(map, "id");
  p.location = text(map, "numberName");
  // A missing country code becomes 0.
  p.code = BaseLoader::intLoaderNull(map, "countryCode").value_or(0);
  p.state = text(map, "state");
  p.exterNumber = text(map, "externalNumber");
  p.assignedPhoneNumber = text(map, "assignedPhoneNumber");
  return p;
}

QString QlPhone::toString() const {
  return QStringLiteral("id='") + id + QStringLiteral("' location='") + location + QStringLiteral("' code='") +
         QString::number(code) + QStringLiteral("' exterNumber='") + exterNumber + u'\'';
}

QlContact QlContact::fromJSON(const Json* map) const {
  // The only input refused outright. An empty object still gives a contact, with its fields at
  // their defaults.
  if (!map || map->is_null()) throw std::invalid_argument("Contact parser input is NULL!");
  QlContact c;
  // The single "email" goes in front of the "emails" list, and repeats are kept: "a" with
  // ["a","b"] gives a, a, b.
  if (const auto email = BaseLoader::stringLoaderNull(map, "email")) c.emails << *email;
  c.emails << BaseLoader::stringListLoader(map, "emails");
  // Teams come from two differently spelled keys: one text under "teamNames", then a list under
  // "TeamsNames", the key toJSON writes.
  if (const auto team = BaseLoader::stringLoaderNull(map, "teamNames")) c.teamsNames << *team;
  c.teamsNames << BaseLoader::stringListLoader(map, "TeamsNames");

  const Json* phones = BaseLoader::at(map, "phoneNumbers");
  if (phones && phones->is_array() && !phones->empty()) {
    // The first element decides how the whole array is read: as plain texts or as phone objects.
    if ((*phones)[0].is_string()) {
      try {
        c.numbers = BaseLoader::stringListLoader(map, "phoneNumbers");
      } catch (const std::exception&) {
        // A list that cannot be read costs the contact its numbers, not the whole parse.
        c.numbers.clear();
      }
    } else {
      for (const Json& item : *phones) {
        if (!item.is_object() && !item.is_null()) break;  // the numbers taken so far stay
        // A null element still adds an entry, read from a null map, so positions match the array.
        c.numbers << QlPhone{}.fromJSON(item.is_null() ? nullptr : &item).assignedPhoneNumber;
      }
    }
  }
  // Runs after both branches, so numbers of either shape lose their spaces: "+44 20 1" becomes
  // "+44201".
  for (QString& n : c.numbers) {
    if (n.contains(u' ')) n.remove(u' ');
  }

  const QString first = text(map, "firstName");
  // Three asterisks anywhere in the first name mark a deleted contact. Both names are then
  // replaced, and the received last name is not read.
  if (first.contains(QStringLiteral("***"))) {
    c.isDeleted = true;
    c.firstName = QStringLiteral("N/A");
    c.lastName = QStringLiteral("(contact deleted)");
  } else {
    c.firstName = first;
    c.lastName = text(map, "lastName");
  }
  c.id = text(map, "id");
  c.companyName = text(map, "companyName");
  c.ext = text(map, "extension");
  c.role = text(map, "role");
  c.defaultSetByFullName = text(map, "defaultSetByFullName");
  c.type = text(map, "type");
  c.deeplinkUrl = text(map, "deeplinkUrl");
  c.entityName = text(map, "entity");
  c.entityColor = text(map, "entityColor");
  c.department = text(map, "department");
  c.defaultContact = BaseLoader::boolLoader(map, "defaultContact");
  // Only the exact text "TEAMMATE" makes a teammate; a missing or different value gives an
  // ordinary contact.
  c.contactType = BaseLoader::stringLoaderNull(map, "contactType") == u"TEAMMATE" ? eContactType::eTeammate
                                                                                 : eContactType::eContact;
  return c;
}

Json QlContact::toJSON() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["firstName"] = firstName.toStdString();
  j["lastName"] = lastName.toStdString();
  j["companyName"] = companyName.toStdString();
  j["extension"] = ext.toStdString();
  j["role"] = role.toStdString();
  j["phoneNumbers"] = list(numbers);
  j["callerId"] = callerId.toStdString();
  j["emails"] = list(emails);
  j["TeamsNames"] = list(teamsNames);
  j["deeplinkUrl"] = deeplinkUrl.toStdString();
  j["entity"] = entityName.toStdString();
  j["entityColor"] = entityColor.toStdString();
  j["defaultSetByFullName"] = defaultSetByFullName.toStdString();
  j["type"] = type.toStdString();
  j["department"] = department.toStdString();
  j["isDeleted"] = isDeleted;
  j["defaultContact"] = defaultContact;
  j["contactType"] = contactType == eContactType::eTeammate ? "TEAMMATE" : "CONTACT";
  return j;
}

// Needs both names: "anna" and "Berg" give "AB", while a contact with one name gets an empty text.
QString QlContact::initials() const {
  if (firstName.isEmpty() || lastName.isEmpty()) return {};
  return QString(firstName.at(0)).toUpper() + QString(lastName.at(0)).toUpper();
}

Json InputChipModel::toJson() const {
  Json j = Json::object();
  j["title"] = title.toStdString();
  j["subtitle"] = subtitle.toStdString();
  j["firstName"] = textOrNull(firstName);
  j["lastName"] = textOrNull(lastName);
  j["extraFields"] = list(extraFields);
  return j;
}

}  // namespace legacy_models
