#pragma once
// The country tables behind the phone-number rules and the country pickers, as
// plain constant arrays. Lookups walk them in the order given here.

#include <array>

namespace utils::tables {

struct TextPair {
  const char* key;
  const char* value;
};

// A locale's display masks; only the first is used for numbers, the rest are kept
// for the pickers that show alternatives.
struct MaskRow {
  const char* locale;
  std::array<const char*, 3> masks;
  int count;
};

struct CountryListRow {
  const char* name;
  const char* dialCode;
  const char* code;
};

// Locale key ("en-GB") to dial code ("44"), one row per known region.
extern const std::array<TextPair, 243> kCountryCodeRows;
// Dial code to the locale its numbers are shown by, ascending by code.
extern const std::array<TextPair, 206> kLocaleRows;
// Locale key to its masks, the same keys as kCountryCodeRows.
extern const std::array<MaskRow, 243> kMaskRows;
// "System Default" and two-letter regions to English names, in picker order.
extern const std::array<TextPair, 247> kCountryNameRows;
// Three-letter to two-letter country codes.
extern const std::array<TextPair, 243> kIsoCodeRows;
// The country picker's list, in its display order.
extern const std::array<CountryListRow, 247> kCountryListRows;

}  // namespace utils::tables
