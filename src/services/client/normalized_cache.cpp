/*
 * Splits a GraphQL answer into entries keyed by object identity and rebuilds answers from those
 * entries. Writing walks the operation's selections beside the data: prepareWrite gathers root
 * fields and a list of entities without touching the store, and apply merges them in. Reading
 * walks selections over the store, follows the "__ref" objects left by the write, and gives up at
 * the first field it lacks. Both directions build storage names with fieldKey, so a change to that
 * naming must serve reads and writes alike.
 */
#include "services/client/normalized_cache.h"

namespace services {

using graphql::document::Definition;
using graphql::document::Selection;
using graphql::document::SelectionSet;
using graphql::document::Value;

namespace {

// Fills variables in while going down through lists and objects. A variable that was not given
// becomes null, as a literal null does, so both yield the same storage name.
Json valueJson(const Value& v, const Json& variables) {
  switch (v.kind) {
    case Value::Kind::variable: {
      const std::string name = v.text.toStdString();
      return variables.is_object() && variables.contains(name) ? variables[name] : Json();
    }
    case Value::Kind::intValue: return Json(v.text.toLongLong());
    case Value::Kind::floatValue: return Json(v.text.toDouble());
    case Value::Kind::string:
    case Value::Kind::enumValue: return Json(v.text.toStdString());
    case Value::Kind::boolean: return Json(v.text == QLatin1String("true"));
    case Value::Kind::null: return Json();
    case Value::Kind::list: {
      Json out = Json::array();
      for (const Value& item : v.items) out.push_back(valueJson(item, variables));
      return out;
    }
    case Value::Kind::object: {
      Json out = Json::object();
      for (const auto& [name, item] : v.fields) out[name.toStdString()] = valueJson(item, variables);
      return out;
    }
  }
  return Json();
}

QString responseKey(const Selection& s) { return s.alias.isEmpty() ? s.name : s.alias; }

bool fragmentApplies(const QString& typeCondition, const Json& object) {
  if (typeCondition.isEmpty()) return true;
  const auto t = object.find("__typename");
  // Without a type name the condition cannot be checked; the fields are taken.
  return t == object.end() || !t->is_string() || core::qstr(*t) == typeCondition;
}

// A document with several operations is filed and read under the first of them.
const Definition* firstOperation(const graphql::document::Document& doc) {
  for (const Definition& d : doc.definitions)
    if (d.kind != Definition::Kind::fragment) return &d;
  return nullptr;
}

}  // namespace

// The id may be a string or an integer: type User with id 7 or "7" gives "User:7" both times. An
// empty result tells normalise to keep the object inside its parent.
QString NormalizedCache::identify(const Json& object) {
  if (!object.is_object()) return {};
  const auto t = object.find("__typename");
  const auto id = object.find("id");
  if (t == object.end() || !t->is_string() || id == object.end()) return {};
  if (id->is_string()) return core::qstr(*t) + u':' + core::qstr(*id);
  if (id->is_number_integer()) return core::qstr(*t) + u':' + QString::number(id->get<qint64>());
  return {};
}

QString NormalizedCache::fieldKey(const Selection& field, const Json& variables) {
  if (field.arguments.empty()) return field.name;
  // Sorted by name, so the order the arguments are written in does not matter.
  nlohmann::json args = nlohmann::json::object();
  // The dump and parse move the value into nlohmann::json, which sorts object keys, so nested
  // input objects do not depend on their written order either. With id set to "7", user(id: $id)
  // becomes user({"id":"7"}).
  for (const auto& a : field.arguments) args[a.name.toStdString()] = nlohmann::json::parse(valueJson(a.value, variables).dump());
  return field.name + u'(' + QString::fromStdString(args.dump()) + u')';
}

// Lists are handled element by element and keep their order. Nulls, scalars and objects selected
// without subfields are stored whole.
Json NormalizedCache::normaliseValue(const SelectionSet& set, const Json& value, const Json& variables,
                                     const Fragments& fragments, Entities& entities) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(normaliseValue(set, item, variables, fragments, entities));
    return out;
  }
  if (!value.is_object() || set.empty()) return value;
  return normalise(set, value, variables, fragments, entities);
}

Json NormalizedCache::normalise(const SelectionSet& set, const Json& data, const Json& variables,
                                const Fragments& fragments, Entities& entities) {
  const QString key = identify(data);
  if (key.isEmpty()) {
    Json inlineObject = Json::object();
    writeInto(inlineObject, set, data, variables, fragments, entities);
    return inlineObject;
  }
  // The fields this answer gives the object; they go into its entry when the write is applied.
  Json fields = Json::object();
  writeInto(fields, set, data, variables, fragments, entities);
  // writeInto has already added the nested objects, so children stand before their parent in the
  // list. A key met twice gets two pairs, which apply merges in turn.
  entities.emplace_back(key, std::move(fields));
  return Json{{"__ref", key.toStdString()}};
}

// Data is looked up by response key but stored by fieldKey: the answer to "me: user(id: 7)" is
// found under "me" and filed under user({"id":7}), where a query with another alias finds it too.
void NormalizedCache::writeInto(Json& target, const SelectionSet& set, const Json& data, const Json& variables,
                                const Fragments& fragments, Entities& entities) {
  for (const Selection& s : set) {
    switch (s.kind) {
      case Selection::Kind::field: {
        const auto it = data.find(responseKey(s).toStdString());
        // Skipped rather than stored as null: a null would count as held in readInto and would
        // overwrite an earlier value in mergeInto.
        if (it == data.end()) continue;
        target[fieldKey(s, variables).toStdString()] = normaliseValue(s.selections, *it, variables, fragments, entities);
        break;
      }
      // Fragment fields go into the same target as direct ones, so an entry is flat and does not
      // tell which fragment brought a field.
      case Selection::Kind::inlineFragment:
        if (fragmentApplies(s.typeCondition, data)) writeInto(target, s.selections, data, variables, fragments, entities);
        break;
      case Selection::Kind::fragmentSpread:
        if (const Definition* f = fragments.value(s.name); f && fragmentApplies(f->typeCondition, data))
          writeInto(target, f->selections, data, variables, fragments, entities);
        break;
    }
  }
}

NormalizedCache::Write NormalizedCache::prepareWrite(const QString& document, const Json& variables, const Json& data) {
  Write w;
  if (!data.is_object()) return w;
  const auto doc = graphql::document::parse(document);
  // The map points into doc, so it must not outlive it; the returned Write holds copies of names
  // and values instead.
  Fragments fragments;
  for (const Definition& d : doc.definitions)
    if (d.kind == Definition::Kind::fragment) fragments.insert(d.name, &d);
  const Definition* op = firstOperation(doc);
  if (!op) return w;
  // Whatever is not a query goes under the mutation root. readQuery starts from the query root, so
  // such root fields answer no query, but the objects beneath them still update the shared
  // entries.
  w.root = op->kind == Definition::Kind::query ? QString::fromLatin1(kRootQuery) : QString::fromLatin1(kRootMutation);
  writeInto(w.rootFields, op->selections, data, variables, fragments, w.entities);
  return w;
}

void NormalizedCache::mergeInto(const QString& key, Json fields) {
  Json& stored = store_[key];
  // A new entry takes the fields as they are (the same order a field-by-field write
  // gives): an answer of thousands of new objects is not merged key by key.
  if (!stored.is_object() || stored.empty()) {
    stored = std::move(fields);
    return;
  }
  // Fields not named here keep their stored value: {name: A, age: 3} written with {name: B} gives
  // {name: B, age: 3}. A named field is replaced whole, inline objects and lists included.
  for (auto& [name, value] : fields.items()) stored[name] = std::move(value);
}

void NormalizedCache::apply(Write write) {
  // prepareWrite leaves the root empty when the data is no object or the document has no
  // operation.
  if (write.root.isEmpty()) return;
  // In the order the answer gave them: an object's entry takes the fields of each of its
  // appearances, and the root entry the answer's root fields.
  for (auto& [key, fields] : write.entities) mergeInto(key, std::move(fields));
  mergeInto(write.root, std::move(write.rootFields));
}

void NormalizedCache::writeQuery(const QString& document, const Json& variables, const Json& data) {
  apply(prepareWrite(document, variables, data));
}

void NormalizedCache::writeFragment(const QString& typeName, const QString& id, const QString& fragmentDocument,
                                    const Json& data, const Json& variables) {
  const auto doc = graphql::document::parse(fragmentDocument);
  Fragments fragments;
  const Definition* first = nullptr;
  for (const Definition& d : doc.definitions)
    if (d.kind == Definition::Kind::fragment) {
      fragments.insert(d.name, &d);
      if (!first) first = &d;
    }
  // Thrown before the store is touched, so the cache stays as it was.
  if (!first) throw std::invalid_argument("the document holds no fragment");
  Json object = data;
  // Set before writeInto runs, because fragmentApplies checks type conditions inside the fragment
  // against it.
  object["__typename"] = typeName.toStdString();
  object["id"] = id.toStdString();
  const QString key = typeName + u':' + id;
  Entities nested;
  Json fields = Json::object();
  writeInto(fields, first->selections, object, variables, fragments, nested);
  // writeInto takes over selected fields, so the type and id are put in again for a fragment that
  // asks for neither.
  fields["__typename"] = typeName.toStdString();
  fields["id"] = id.toStdString();
  for (auto& [k, f] : nested) mergeInto(k, std::move(f));
  // Merged after the nested objects, so its fields win if one of them has the same key.
  mergeInto(key, std::move(fields));
}

// On false, out may be half filled and must be dropped. One unreadable element fails its whole
// list, so a list does not come back shortened.
bool NormalizedCache::readValue(Json& out, const Json& stored, const SelectionSet& set, const Json& variables,
                                const Fragments& fragments) const {
  if (stored.is_array()) {
    out = Json::array();
    for (const Json& item : stored) {
      Json o;
      if (!readValue(o, item, set, variables, fragments)) return false;
      out.push_back(std::move(o));
    }
    return true;
  }
  // The reference is replaced by the selected fields of the entry it names, read from the store as
  // it is now, so later writes to that object show here.
  if (stored.is_object() && stored.contains("__ref")) {
    const auto it = store_.find(core::qstr(stored["__ref"]));
    if (it == store_.end()) return false;
    out = Json::object();
    return readInto(out, *it, set, variables, fragments);
  }
  if (stored.is_object() && !set.empty()) {
    out = Json::object();
    return readInto(out, stored, set, variables, fragments);
  }
  // A stored null ends up here and counts as held, unlike a field that is absent.
  out = stored;
  return true;
}

bool NormalizedCache::readInto(Json& out, const Json& source, const SelectionSet& set, const Json& variables,
                               const Fragments& fragments) const {
  for (const Selection& s : set) {
    switch (s.kind) {
      case Selection::Kind::field: {
        if (s.name == QLatin1String("__typename") && source.contains("__typename")) {
          out[responseKey(s).toStdString()] = source["__typename"];
          continue;
        }
        // Found by storage name, handed out by response key: the reverse of writeInto.
        const auto it = source.find(fieldKey(s, variables).toStdString());
        if (it == source.end()) return false;
        Json value;
        if (!readValue(value, *it, s.selections, variables, fragments)) return false;
        out[responseKey(s).toStdString()] = std::move(value);
        break;
      }
      case Selection::Kind::inlineFragment:
        // A fragment for another type asks nothing of this object, so fields it lacks are no miss.
        if (fragmentApplies(s.typeCondition, source) && !readInto(out, source, s.selections, variables, fragments))
          return false;
        break;
      case Selection::Kind::fragmentSpread:
        if (const Definition* f = fragments.value(s.name);
            f && fragmentApplies(f->typeCondition, source) && !readInto(out, source, f->selections, variables, fragments))
          return false;
        break;
    }
  }
  return true;
}

std::optional<Json> NormalizedCache::readQuery(const QString& document, const Json& variables) const {
  const auto doc = graphql::document::parse(document);
  Fragments fragments;
  for (const Definition& d : doc.definitions)
    if (d.kind == Definition::Kind::fragment) fragments.insert(d.name, &d);
  const Definition* op = firstOperation(doc);
  if (!op || op->kind != Definition::Kind::query) return std::nullopt;
  const auto root = store_.find(QString::fromLatin1(kRootQuery));
  if (root == store_.end()) return std::nullopt;
  Json out = Json::object();
  // A partly filled result is thrown away, so the caller gets a complete answer or none.
  if (!readInto(out, *root, op->selections, variables, fragments)) return std::nullopt;
  return out;
}

}  // namespace services
