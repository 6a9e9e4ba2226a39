#pragma once
// The client's in-memory normalised cache. Objects that carry "__typename" and
// "id" are stored once under "Type:id", so an object written by one answer is seen
// by every answer that holds it; root fields are stored by name and arguments
// (with the variables filled in). Nothing is persisted.

#include "core/json.h"
#include "graphql/document/document.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace services {

class NormalizedCache {
 public:
  static constexpr const char* kRootQuery = "ROOT_QUERY";
  static constexpr const char* kRootMutation = "ROOT_MUTATION";

  // Writes the data of an answer to the operation's document (printed wire text).
  void writeQuery(const QString& document, const Json& variables, const Json& data);

  // writeQuery in two steps: what an answer writes, made without the cache (so on any
  // thread: it takes a while for a large answer), then put in on the cache's thread.
  struct Write {
    QString root;  // empty: nothing to write
    Json rootFields = Json::object();
    std::vector<std::pair<QString, Json>> entities;  // "Type:id" and the fields given, in order
  };
  static Write prepareWrite(const QString& document, const Json& variables, const Json& data);
  void apply(Write write);
  // The data the document asks for, when the cache holds every field of it.
  std::optional<Json> readQuery(const QString& document, const Json& variables) const;
  // Writes data through a fragment document into the entry "typename:id".
  void writeFragment(const QString& typeName, const QString& id, const QString& fragmentDocument, const Json& data,
                     const Json& variables = Json::object());
  // The entry as stored (references as {"__ref": key}); null when absent.
  Json entry(const QString& key) const { return store_.value(key, Json()); }
  int size() const { return store_.size(); }
  void reset() { store_.clear(); }

  // "Type:id" for an object with both, else empty.
  static QString identify(const Json& object);
  // The storage name of a field: its name, then its arguments as sorted JSON.
  static QString fieldKey(const graphql::document::Selection& field, const Json& variables);

 private:
  using Fragments = QHash<QString, const graphql::document::Definition*>;
  using Entities = std::vector<std::pair<QString, Json>>;
  static Json normalise(const graphql::document::SelectionSet& set, const Json& data, const Json& variables,
                        const Fragments& fragments, Entities& entities);
  static void writeInto(Json& target, const graphql::document::SelectionSet& set, const Json& data, const Json& variables,
                        const Fragments& fragments, Entities& entities);
  static Json normaliseValue(const graphql::document::SelectionSet& set, const Json& value, const Json& variables,
                             const Fragments& fragments, Entities& entities);
  void mergeInto(const QString& key, Json fields);
  bool readInto(Json& out, const Json& source, const graphql::document::SelectionSet& set, const Json& variables,
                const Fragments& fragments) const;
  bool readValue(Json& out, const Json& stored, const graphql::document::SelectionSet& set, const Json& variables,
                 const Fragments& fragments) const;

  QHash<QString, Json> store_;
};

}  // namespace services
