#pragma once
// Stand-ins for the stored product and allowance records held by the stored user: the
// properties the product's conversions write and read. The database work replaces
// them with its stored record classes of the same names and properties.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace r_product {

struct RNationalAllowance {
  QStringList phoneNumberPrefixes;
  std::optional<bool> isAllowanceUnlimited;
  std::optional<qint64> allowanceValue;
};

struct RInternationalAllowance {
  QStringList callingCountryCodes;
  std::optional<bool> isAllowanceUnlimited;
  std::optional<qint64> allowanceValue;
};

struct RAllowance {
  std::optional<RNationalAllowance> national;
  std::optional<RInternationalAllowance> international;
};

struct RProduct {
  QString id;  // primary key
  std::optional<QString> isoCountryCode;
  std::optional<QString> countryName;
  std::optional<QString> description;
  std::optional<QString> type;
  std::optional<QString> name;
  std::optional<QString> externalProductId;
  std::optional<RAllowance> smsAllowance;
  std::optional<RAllowance> callsAllowance;
};

}  // namespace r_product
