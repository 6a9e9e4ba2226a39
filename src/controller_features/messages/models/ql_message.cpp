/*
 * Reads the id, text and creation time of a sent message from JSON, with an empty string as the
 * default for each.
 */
#include "controller_features/messages/models/ql_message.h"

#include "controller_features/legacy_graphql/base_loader.h"

namespace messages {

using legacy_graphql::BaseLoader;

QlMessage QlMessage::fromJSON(const Json* map) const {
  return QlMessage{BaseLoader::stringLoader(map, "id", QString()), BaseLoader::stringLoader(map, "text", QString()),
                   BaseLoader::stringLoader(map, "createdAt", QString())};
}

}  // namespace messages
