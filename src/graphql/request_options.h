#pragma once
// The options with which a query or a mutation is sent: the document, its variables
// and the client's policies. A policy left unset leaves the client's default in
// force. Operations build their document and variables and send copyWith(...) of
// the options a service handed them, so the service's policies travel along.

#include "core/json.h"

#include <QString>
#include <optional>

namespace graphql {

enum class FetchPolicy { cacheFirst, cacheAndNetwork, networkOnly, cacheOnly, noCache };
enum class ErrorPolicy { none, ignore, all };
enum class CacheRereadPolicy { mergeOptimistic, ignoreOptimistic, ignoreAll };

template <class Tag>
struct RequestOptions {
  QString document;                  // the operation text; empty when not given
  Json variables = Json::object();   // an empty map when not given
  std::optional<FetchPolicy> fetchPolicy;
  std::optional<ErrorPolicy> errorPolicy;
  std::optional<CacheRereadPolicy> cacheRereadPolicy;
  Json context = Json::object();     // an empty context when not given

  // New options holding the given document and variables and this record's
  // policies and context; nothing else is copied and this record is unchanged.
  RequestOptions copyWith(QString newDocument, Json newVariables = Json::object()) const {
    RequestOptions out;
    out.document = std::move(newDocument);
    out.variables = newVariables.is_null() ? Json::object() : std::move(newVariables);
    out.fetchPolicy = fetchPolicy;
    out.errorPolicy = errorPolicy;
    out.cacheRereadPolicy = cacheRereadPolicy;
    out.context = context;
    return out;
  }
};

// The result type parameter names what the operation reads the answer into.
template <class T>
struct QueryTag {};
template <class T>
struct MutationTag {};

template <class T>
using CustomQueryOptions = RequestOptions<QueryTag<T>>;
template <class T>
using CustomMutationOptions = RequestOptions<MutationTag<T>>;

}  // namespace graphql
