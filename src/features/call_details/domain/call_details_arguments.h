#pragma once
// What the call details route was opened with, read once from the router's extra: the
// call's id, how it was opened (history row, end of a call, deep link) and the record
// to show without a fetch. The page and its state holder share one instance, because
// the state holder clears `loadSummary` for the sections that read it later.

#include "core/json.h"
#include "entities/call.h"
#include "entities/queue_call.h"

#include <QString>
#include <optional>
#include <variant>

namespace call_details {

struct CallDetailsArguments {
  std::optional<QString> id;
  bool isDeepLink = false;
  bool isQueueCall = false;
  bool loadSummary = false;
  bool loadTranscription = false;
  std::optional<QString> contactType;
  // "call_data": a call-history record or a queue-history record (or nothing).
  std::variant<std::monostate, entities::Call, entities::QueueCall> callData;
  // Set when the extra held a value of the wrong kind; the page shows it as its error.
  std::optional<QString> readError;

  const entities::Call* call() const { return std::get_if<entities::Call>(&callData); }
  const entities::QueueCall* queueCall() const { return std::get_if<entities::QueueCall>(&callData); }

  // Never throws: a value of the wrong kind leaves readError set and the rest as read.
  static CallDetailsArguments fromExtra(const Json& extra);
};

// A call-history record from its JSON form (entities::Call::toJson); throws
// entities::JsonTypeError for a value of the wrong kind.
entities::Call callFromJson(const Json& json);
// The queue-history record the queue history hands over (its id fields, queue, status
// and number); throws entities::JsonTypeError for a value of the wrong kind.
entities::QueueCall queueCallFromJson(const Json& json);

}  // namespace call_details
