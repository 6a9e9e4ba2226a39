// Feeds arbitrary answer text to the schema readers. A reader may give a record or
// fail with TypeError or FormatError; any other exception or a crash is a fault.
#include "graphql/schema_types.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <class R>
void readOne(const Json& json) {
  try {
    const R record = R::fromJson(json);
    (void)record.toJson();
    (void)record.toLogJson();
  } catch (const graphql::TypeError&) {
  } catch (const graphql::FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reader, the rest is the answer text.
  const uint8_t pick = data[0];
  const Json json = Json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;
  switch (pick % 10) {
    case 0: readOne<graphql::User>(json); break;
    case 1: readOne<graphql::LiveCallsResult>(json); break;
    case 2: readOne<graphql::ExternalCallSubscription>(json); break;
    case 3: readOne<graphql::CallLogsListResult>(json); break;
    case 4: readOne<graphql::VoicemailListResult>(json); break;
    case 5: readOne<graphql::TeammateList>(json); break;
    case 6: readOne<graphql::Company>(json); break;
    case 7: readOne<graphql::Sms>(json); break;
    case 8: readOne<graphql::SearchSuggestionResponse>(json); break;
    default: readOne<graphql::NonCrmUpsertContactResult>(json); break;
  }
  return 0;
}
