// The variables of a 5,000-contact nonCrmBulkImportContact: cleaning them (the
// input records to their wire map) and serialising the request body. Target:
// under one frame (16 ms) together.

#include "graphql/operation.h"
#include "graphql/operations.h"

#include <benchmark/benchmark.h>

namespace {

using namespace graphql;

// Measures how long one large contact import takes to become JSON variables, first alone and then
// with the request body dumped to text. The input is built once before the timed loop, so its cost
// stays out of the figures; each iteration converts the same const input into a fresh Json.
InputNonCrmBulkImportContactsInput bulkImport() {
  std::vector<InputNonCrmCreateContactInput> contacts;
  contacts.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    // The quotes and the line break in the names make the dump escape characters, as real data
    // would. The phone index is padded to seven digits: i = 42 gives +15550000042.
    contacts.push_back(InputNonCrmCreateContactInput(
        {.countryCode = QStringLiteral("US"),
         .firstName = QStringLiteral("Zoë \"%1\"").arg(i),
         .lastName = QStringLiteral("O'Brien\nLine %1").arg(i),
         .phones = std::vector{InputNonCrmPhoneNumbersInput({.name = QStringLiteral("mobile"),
                                                             .number = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0')),
                                                             .e164number = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'))})},
         .type = QStringLiteral("contact"),
         .entity = QStringLiteral("contact"),
         .company = QStringLiteral("Acme, Inc."),
         .emailAddress = QStringLiteral("c%1@example.com").arg(i)}));
  }
  return InputNonCrmBulkImportContactsInput({.contacts = contacts});
}

void BM_CleanBulkImportVariables(benchmark::State& state) {
  const auto input = bulkImport();
  for (auto _ : state) {
    Json variables = Json::object();
    variables["input"] = operation::variable(input);
    benchmark::DoNotOptimize(variables);
  }
}
BENCHMARK(BM_CleanBulkImportVariables)->Unit(benchmark::kMillisecond);

void BM_CleanAndSerialiseBulkImportVariables(benchmark::State& state) {
  const auto input = bulkImport();
  for (auto _ : state) {
    Json variables = Json::object();
    variables["input"] = operation::variable(input);
    // Putting variables in the braces copies the whole tree, so this figure holds that copy
    // besides the dump. The query is one word, so nearly all the text is variables.
    const std::string body = Json{{"query", "mutation"}, {"variables", variables}}.dump();
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_CleanAndSerialiseBulkImportVariables)->Unit(benchmark::kMillisecond);

}  // namespace
