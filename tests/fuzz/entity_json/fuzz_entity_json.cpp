// The entities' JSON readers and the conversions from GraphQL records to entities.
// A reader may refuse with its own error type (entities::JsonTypeError,
// graphql::TypeError or graphql::FormatError); anything else thrown, or a crash,
// is a fault. What a reader accepts must write out and read back.

#include "entities/campaign.h"
#include "entities/contact.h"
#include "entities/historical_summary.h"
#include "entities/json_read.h"
#include "graphql/conversions/call_conversions.h"
#include "graphql/conversions/feature_records.h"
#include "graphql/conversions/live_feed.h"
#include "graphql/conversions/note_conversion.h"
#include "graphql/conversions/user_records.h"
#include "graphql/schema_types.h"
#include "models/participant.h"

#include <cstdint>

namespace {

template <class E>
void entity(const Json& json) {
  try {
    const E e = E::fromJson(json);
    (void)E::fromJson(e.toJson());
  } catch (const entities::JsonTypeError&) {
  }
}

template <class G, class F>
void converted(const Json& json, F convert) {
  try {
    const G g = G::fromJson(json);
    (void)convert(g);
  } catch (const graphql::TypeError&) {
  } catch (const graphql::FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reader, the rest is the JSON text.
  const Json json = Json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;
  switch (data[0] % 16) {
    case 0: entity<entities::Contact>(json); break;
    case 1: entity<entities::Campaign>(json); break;
    case 2: entity<entities::HistoricalSummary>(json); break;
    case 3: entity<entities::NonCrmPhonesTypes>(json); break;
    case 4: entity<entities::NonCrmAddressType>(json); break;
    case 5: entity<models::Participant>(json); break;
    case 6: converted<graphql::ExternalCallSubscription>(json, [](const auto& g) { return conversions::fromExternalCallSubscription(g); }); break;
    case 7: converted<graphql::CallLogs>(json, [](const auto& g) { return conversions::toCallModel(g); }); break;
    case 8: converted<graphql::QueueLogs>(json, [](const auto& g) { return conversions::queueCallToCall(g); }); break;
    case 9: converted<graphql::Contact>(json, [](const auto& g) { return conversions::contactFromGraphql(g); }); break;
    case 10: converted<graphql::Voicemail>(json, [](const auto& g) { return conversions::voicemailFromGraphql(g); }); break;
    case 11: converted<graphql::Teammate>(json, [](const auto& g) { return conversions::teammateFromGraphql(g); }); break;
    case 12: converted<graphql::Note>(json, [](const auto& g) { return conversions::noteFromGraphql(g); }); break;
    case 13: converted<graphql::CallSummary>(json, [](const auto& g) { return conversions::summaryFromGraphql(g); }); break;
    case 14: converted<graphql::ExternalCallSubscription>(json, [](const auto& g) { return conversions::toCall(conversions::toLiveFeed(g)); }); break;
    default: converted<graphql::PhoneNumber>(json, [](const auto& g) { return conversions::phoneNumberFromGraphql(g); }); break;
  }
  return 0;
}
