#pragma once
// The user's subscription product with its SMS and calling allowances.

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace entities {

struct NationalAllowance {
  QStringList phoneNumberPrefixes;  // the national prefixes the allowance covers
  std::optional<bool> isAllowanceUnlimited;
  std::optional<qint64> allowanceValue;  // minutes for calls, messages for SMS

  // "phoneNumberPrefixes" always, the other keys only when present.
  Json toJson() const;
  friend bool operator==(const NationalAllowance&, const NationalAllowance&) = default;
};

struct InternationalAllowance {
  QStringList callingCountryCodes;  // their number is shown as the number of countries
  std::optional<bool> isAllowanceUnlimited;
  std::optional<qint64> allowanceValue;

  Json toJson() const;
  friend bool operator==(const InternationalAllowance&, const InternationalAllowance&) = default;
};

struct Allowance {
  std::optional<NationalAllowance> national;
  std::optional<InternationalAllowance> international;

  // Present parts only; an allowance with neither is an empty object.
  Json toJson() const;
  friend bool operator==(const Allowance&, const Allowance&) = default;
};

struct Product {
  QString id;
  std::optional<QString> isoCountryCode;
  std::optional<QString> countryName;
  std::optional<QString> description;
  std::optional<QString> type;
  std::optional<QString> name;  // the plan name
  std::optional<QString> externalProductId;
  QStringList restrictionSet;  // the product's restrictions, in the server's order
  std::optional<Allowance> smsAllowance;
  std::optional<Allowance> callsAllowance;

  // "id" and "restrictionSet" always, every other key only when present.
  Json toJson() const;
  friend bool operator==(const Product&, const Product&) = default;
};

}  // namespace entities
