// Date and time texts from the back end: the report-time parser, the AWS scalar
// readers and DateTime's own parser. Nothing may crash or overflow (the sanitizers
// see signed overflow); what one reader accepts must print and read back.

#include "core/time/date_time.h"
#include "models/report_time.h"
#include "utils/aws_scalars.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  if (const auto t = core::DateTime::tryParse(text)) {
    // Whatever parses prints, and its ISO text parses again to the same instant.
    const QString iso = t->toIso8601String();
    const auto again = core::DateTime::tryParse(iso);
    if (!again || again->microsecondsSinceEpoch() != t->microsecondsSinceEpoch()) {
      std::fprintf(stderr, "ISO text does not read back: %s -> %s\n", qPrintable(text), qPrintable(iso));
      std::abort();
    }
    (void)t->toLocal().fields();
    (void)t->toUtc().fields();
  }
  if (const auto r = models::parseReportTime(text)) (void)models::plainText(*r);

  const Json asText = text.toStdString();
  (void)utils::awsDateTimeFromJson(asText);
  (void)utils::awsDateFromJson(asText);
  (void)utils::awsTimeFromJson(asText);
  // The same bytes as a JSON value (numbers, objects and the like).
  const Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!json.is_discarded()) {
    (void)utils::awsDateTimeFromJson(json);
    try {
      (void)utils::awsDateFromJson(json);
    } catch (const std::invalid_argument&) {
      // Its documented refusal of {"value": <not a text>}.
    }
    (void)utils::awsTimeFromJson(json);
  }
  return 0;
}
