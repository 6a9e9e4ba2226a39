/*
 * Reads the answer of a contact write from JSON into optional fields and writes it back. Reading
 * goes through find, which tells an absent key from a present one, and through object and list,
 * which refuse a value of the wrong kind. One wrong element therefore ends the whole read, and no
 * partial result is returned.
 */
#include "features/contacts/domain/non_crm_result_value.h"

#include "entities/json_read.h"

namespace contacts {

namespace r = entities::json_read;

namespace {

const Json& object(const Json& value, std::string_view key) {
  if (!value.is_object()) r::wrongKind(key, "an object", value);
  return value;
}

const Json& list(const Json& value, std::string_view key) {
  if (!value.is_array()) r::wrongKind(key, "a list", value);
  return value;
}

// Appends to the object's underlying storage without looking for the key, so keys keep the order
// of the calls and one put twice would be stored twice. The value passed as o must already be an
// object, which is why callers start from Json::object().
void put(Json& o, const char* key, Json value) { o.get_ref<Json::object_t&>().emplace_back(key, std::move(value)); }

template <class T>
std::optional<std::vector<T>> records(const Json& json, const char* key) {
  const Json* found = r::find(json, key);
  // An absent key gives no value, while an empty list gives an empty vector; callers rely on the
  // difference.
  if (!found) return std::nullopt;
  std::vector<T> out;
  for (const Json& e : list(*found, key)) out.push_back(T::fromJson(object(e, key)));
  return out;
}

template <class T>
Json recordList(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& i : items) out.push_back(i.toJson());
  return out;
}

std::optional<entities::Contact> requiredContact(const Json& json) {
  const Json* c = r::find(json, "contact");
  // Relies on wrongKind not returning, since c is dereferenced right after it.
  if (!c) r::wrongKind("contact", "an object", Json());
  return entities::Contact::fromJson(object(*c, "contact"));
}

}  // namespace

DuplicateContacts DuplicateContacts::fromJson(const Json& json) {
  DuplicateContacts d;
  if (const Json* found = r::find(json, "contacts")) {
    // Created before the loop, so that an empty list still counts as present.
    d.contacts.emplace();
    for (const Json& e : list(*found, "contacts")) d.contacts->push_back(entities::Contact::fromJson(object(e, "contacts")));
  }
  return d;
}

Json DuplicateContacts::toJson() const {
  Json o = Json::object();
  if (contacts) put(o, "contacts", recordList(*contacts));
  return o;
}

ValidationErrors ValidationErrors::fromJson(const Json& json) {
  ValidationErrors v;
  v.indexOfContact = r::integer(json, "indexOfContact");
  if (const Json* m = r::find(json, "messages")) {
    const Json& items = list(*m, "messages");
    // The elements are copied without a check of their kind, so toJson can write them back as they
    // came.
    v.messages = std::vector<Json>(items.begin(), items.end());
  }
  v.contact = requiredContact(json);
  return v;
}

Json ValidationErrors::toJson() const {
  Json o = Json::object();
  put(o, "indexOfContact", indexOfContact ? Json(*indexOfContact) : Json());
  put(o, "messages", messages ? Json(*messages) : Json());
  if (contact) put(o, "contact", contact->toJson());
  return o;
}

QStringList ValidationErrors::messageTexts() const {
  QStringList out;
  if (!messages) return out;
  // A text is shown without JSON quotes; any other kind appears as its JSON text, so the number 5
  // becomes "5".
  for (const Json& m : *messages) out << (m.is_string() ? QString::fromStdString(m.get<std::string>()) : QString::fromStdString(m.dump()));
  return out;
}

FailedIds FailedIds::fromJson(const Json& json) {
  FailedIds f;
  f.contact = requiredContact(json);
  f.error = r::text(json, "error");
  return f;
}

Json FailedIds::toJson() const {
  Json o = Json::object();
  if (contact) put(o, "contact", contact->toJson());
  put(o, "error", error ? Json(error->toStdString()) : Json());
  return o;
}

NonCrmValues NonCrmValues::fromJson(const Json& json) {
  NonCrmValues v;
  if (const Json* ids = r::find(json, "successIds")) {
    v.successIds.emplace();
    for (const Json& e : list(*ids, "successIds")) {
      // A null inside the list is refused too; only the key itself may be null.
      if (!e.is_string()) r::wrongKind("successIds", "a list of texts", e);
      *v.successIds << QString::fromStdString(e.get<std::string>());
    }
  }
  v.exactDuplicateContacts = records<DuplicateContacts>(json, "exactDuplicateContacts");
  v.partialDuplicateContacts = records<DuplicateContacts>(json, "partialDuplicateContacts");
  v.validationErrors = records<ValidationErrors>(json, "validationErrors");
  v.failedIds = records<FailedIds>(json, "failedIds");
  return v;
}

Json NonCrmValues::toJson() const {
  Json o = Json::object();
  // Starts as null and becomes an array only when the ids are present, which keeps "absent" and
  // "none written" apart in the output.
  Json ids;
  if (successIds) {
    ids = Json::array();
    for (const QString& id : *successIds) ids.push_back(id.toStdString());
  }
  put(o, "successIds", std::move(ids));
  put(o, "exactDuplicateContacts", exactDuplicateContacts ? recordList(*exactDuplicateContacts) : Json());
  put(o, "partialDuplicateContacts", partialDuplicateContacts ? recordList(*partialDuplicateContacts) : Json());
  if (validationErrors) put(o, "validationErrors", recordList(*validationErrors));
  if (failedIds) put(o, "failedIds", recordList(*failedIds));
  return o;
}

}  // namespace contacts
