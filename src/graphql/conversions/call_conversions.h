#pragma once
// The call-history records made from the back end's call events and report rows.

#include "entities/call.h"
#include "graphql/schema_types.h"
#include "models/call_model.h"
#include "models/queue_call_model.h"

namespace conversions {

// A pushed call event (or one of the live-calls query) as a call-history record.
entities::Call fromExternalCallSubscription(const graphql::ExternalCallSubscription& e);

// One call-log row. The caller is always the row's user and the callee its contact.
models::CallModel toCallModel(const graphql::CallLogs& row);

// One queue-log row.
models::QueueCallModel toQueueCallModel(const graphql::QueueLogs& row);

// One queue-log row as a call-history record, for the call-details screen.
entities::Call queueCallToCall(const graphql::QueueLogs& row);

// The names of a call event's two parties, with "Unavailable" as the last fallback.
struct EventPartyNames {
  QString caller;
  QString callee;
};
EventPartyNames eventPartyNames(const graphql::ExternalCallSubscription& e);

// The member's name ("IN_PROGRESS", "Unknown"), or the empty text when absent.
template <class E>
QString enumNameText(const std::optional<E>& e) {
  if (!e) return QString();
  const auto name = graphql::enumName(*e);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// The shortest decimal text that reads back as the same real, with ".0" after a whole
// number ("12.0", "12.5").
QString realText(double value);

}  // namespace conversions
