/*
 * Holds the shared Extended JSON reader with its extra key check, and the conversions from stored
 * text lists to vectors.
 */
#include "app_storage/realm_storage/record.h"

#include "platform/object_db/error.h"

namespace app_storage {

object_db::Object readEJson(const object_db::ClassSchema& schema, const Json& json,
                            const std::function<const object_db::ClassSchema*(const QString&)>& classOf,
                            std::initializer_list<const char*> alsoRequired) {
  if (json.is_object()) {
    for (const char* k : alsoRequired) {
      // Only presence counts: a key holding null passes, and the error names the first missing key
      // in list order.
      if (!json.contains(k))
        throw object_db::Error(
            QStringLiteral("invalid Extended JSON for %1: no '%2'").arg(schema.name(), QString::fromLatin1(k)));
    }
  }
  return object_db::fromEJson(schema, json, classOf);
}

std::vector<QString> plainTexts(const object_db::TextList& list) {
  std::vector<QString> out;
  out.reserve(size_t(list.size()));
  // A null element becomes an empty text, so length and positions still match the stored list.
  for (const auto& t : list) out.push_back(t.value_or(QString()));
  return out;
}

std::vector<std::optional<QString>> optionalTexts(const object_db::TextList& list) {
  return std::vector<std::optional<QString>>(list.begin(), list.end());
}

}  // namespace app_storage
