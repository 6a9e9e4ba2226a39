/*
 * Converts records to Extended JSON maps and back, walking the properties of the class schema
 * rather than the keys of the JSON. toEJson and fromEJson handle links and lists and call
 * themselves for linked records; scalarToJson and scalarFromJson handle the single values. Writing
 * gives every property a key, while reading passes over keys the schema does not name and throws
 * Error where a value has the wrong shape.
 */
#include "platform/object_db/ejson.h"

#include "platform/object_db/error.h"

namespace object_db {
namespace {

// Null is dealt with before the switch, so the dereferences in the cases rely on the value having
// the property's declared type.
Json scalarToJson(const Property& p, const Value& v) {
  if (v.isNull()) return nullptr;
  switch (p.type) {
    case PropertyType::Text: return v.text()->toStdString();
    case PropertyType::Int: return *v.integer();
    case PropertyType::Double: return *v.real();
    case PropertyType::Bool: return *v.boolean();
    case PropertyType::Timestamp: return Json{{"$date", v.timestamp()->toUtc().toIso8601String().toStdString()}};
    default: return nullptr;
  }
}

Value scalarFromJson(const ClassSchema& c, const Property& p, const Json& j) {
  if (j.is_null()) return {};
  auto invalid = [&] { return Error(QStringLiteral("invalid Extended JSON for %1.%2").arg(c.name(), p.name)); };
  switch (p.type) {
    case PropertyType::Text:
      if (!j.is_string()) throw invalid();
      return core::qstr(j);
    case PropertyType::Int:
      // A whole number is taken as it is, and {"$numberLong": "42"} gives 42 as well. A number
      // written with a fraction, such as 42.0, is refused.
      if (j.is_number_integer()) return j.get<qint64>();
      if (j.is_object() && j.contains("$numberLong") && j["$numberLong"].is_string())
        return QString::fromStdString(j["$numberLong"].get<std::string>()).toLongLong();
      throw invalid();
    case PropertyType::Double:
      // Whole numbers pass too, so 3 reads as 3.0.
      if (!j.is_number()) throw invalid();
      return j.get<double>();
    case PropertyType::Bool:
      if (!j.is_boolean()) throw invalid();
      return j.get<bool>();
    case PropertyType::Timestamp: {
      if (!j.is_object() || !j.contains("$date")) throw invalid();
      // The date is ISO text or a count of milliseconds: {"$date": {"$numberLong": "1500"}} is 1.5
      // seconds after the epoch. Both shapes end up in UTC.
      const Json& d = j["$date"];
      if (d.is_string()) {
        auto t = core::DateTime::tryParse(core::qstr(d));
        if (!t) throw invalid();
        return t->toUtc();
      }
      if (d.is_object() && d.contains("$numberLong") && d["$numberLong"].is_string())
        return core::DateTime::fromMillisecondsSinceEpoch(QString::fromStdString(d["$numberLong"].get<std::string>()).toLongLong(), true);
      throw invalid();
    }
    default: throw invalid();
  }
}

}  // namespace

// Linked records are written out in full at each place they are linked, so the links must not form
// a cycle.
Json toEJson(const Object& record) {
  Json out = Json::object();
  for (const Property& p : record.schema().properties()) {
    const Value v = record.get(p.name);
    const std::string key = p.name.toStdString();
    switch (p.type) {
      case PropertyType::Link: {
        Object o = v.object();
        out[key] = o.isNull() ? Json(nullptr) : toEJson(o);
        break;
      }
      case PropertyType::LinkList: {
        Json arr = Json::array();
        for (const Object& o : v.objects()) arr.push_back(toEJson(o));
        out[key] = arr;
        break;
      }
      case PropertyType::TextList: {
        Json arr = Json::array();
        // An absent text keeps its place as null, and fromEJson turns it back into an absent one,
        // so positions survive a round trip.
        for (const auto& s : v.texts()) arr.push_back(s ? Json(s->toStdString()) : Json(nullptr));
        out[key] = arr;
        break;
      }
      default: out[key] = scalarToJson(p, v);
    }
  }
  return out;
}

Object fromEJson(const ClassSchema& schema, const Json& json, const std::function<const ClassSchema*(const QString&)>& classOf) {
  if (!json.is_object()) throw Error(QStringLiteral("invalid Extended JSON for %1: not a map").arg(schema.name()));
  Object out(schema);
  for (const Property& p : schema.properties()) {
    const std::string key = p.name.toStdString();
    if (!json.contains(key)) {
      // Lists, links and properties with a default may be missing. A non-optional Int with the
      // default 5 is then left unset and reads as 5; without a default the same gap throws.
      const bool required = (p.primaryKey || !p.optional) && !p.isList() && p.defaultValue.isNull() && p.type != PropertyType::Link;
      if (required) throw Error(QStringLiteral("invalid Extended JSON for %1: no '%2'").arg(schema.name(), p.name));
      continue;
    }
    const Json& j = json[key];
    if (p.isLinkish()) {
      // The class is looked up before the value, so a link key holding null still needs a classOf
      // that knows the target.
      const ClassSchema* target = classOf ? classOf(p.target) : nullptr;
      if (!target) throw Error(QStringLiteral("class %1 is unknown here").arg(p.target));
      if (p.type == PropertyType::Link) {
        if (!j.is_null()) out.set(p.name, fromEJson(*target, j, classOf));
      } else {
        ObjectList list;
        if (!j.is_array()) throw Error(QStringLiteral("invalid Extended JSON for %1.%2").arg(schema.name(), p.name));
        for (const Json& e : j) list.append(fromEJson(*target, e, classOf));
        out.set(p.name, list);
      }
    } else if (p.type == PropertyType::TextList) {
      if (!j.is_array()) throw Error(QStringLiteral("invalid Extended JSON for %1.%2").arg(schema.name(), p.name));
      TextList list;
      for (const Json& e : j) list.append(e.is_string() ? std::optional<QString>(core::qstr(e)) : std::nullopt);
      out.set(p.name, list);
    } else {
      out.set(p.name, scalarFromJson(schema, p, j));
    }
  }
  return out;
}

}  // namespace object_db
