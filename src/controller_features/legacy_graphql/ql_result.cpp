/*
 * Reads the envelope field by field through BaseLoader. Each fromJSON returns a new object and
 * leaves its own unchanged, so a blank QlResultError can serve as the parser for every list
 * element.
 */
#include "controller_features/legacy_graphql/ql_result.h"

#include "controller_features/legacy_graphql/base_loader.h"

namespace legacy_graphql {

QlResultError QlResultError::fromJSON(const Json* map) const {
  QlResultError e;
  e.code = BaseLoader::intLoader(map, "code");
  e.message = BaseLoader::stringLoader(map, "message", QString());
  return e;
}

QlResult QlResult::fromJSON(const Json* map) const {
  QlResult r;
  r.errors = BaseLoader::classListLoader(map, "errors", QlResultError{});
  r.success = BaseLoader::boolLoader(map, "success");
  return r;
}

}  // namespace legacy_graphql
