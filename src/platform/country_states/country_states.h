#pragma once
// The country-and-state data set: countries with their names and ISO 3166-1 alpha-2
// codes, and each country's first-level subdivisions, read from the iso-codes files
// compiled into the program.

#include <QList>
#include <QString>

namespace platform::country_states {

struct CountryEntry {
  QString name;
  QString isoCode;  // alpha-2, "US"
  bool operator==(const CountryEntry&) const = default;
};

struct StateEntry {
  QString name;
  QString countryCode;  // alpha-2 of its country
  QString isoCode;      // the subdivision's own code, "CA" for "US-CA"
  bool operator==(const StateEntry&) const = default;
};

// Every country, in the data set's order. Read once, then kept.
const QList<CountryEntry>& countries();
// The subdivisions of one country (alpha-2), sorted by name; empty for an unknown code.
QList<StateEntry> statesOf(const QString& countryCode);

}  // namespace platform::country_states
