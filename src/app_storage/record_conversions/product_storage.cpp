/*
 * Converts a product and its nested allowances into new records, working from the outside in:
 * toRProduct calls toRAllowance for texts and calls, which in turn calls the national and
 * international converters. The small helpers turn lists and optional values into record or log
 * form, and traceText does the same for JSON values.
 */
#include "app_storage/record_conversions/product_storage.h"

#include "loggers/app_logger.h"

namespace storage {

using app_storage::RAllowance;
using app_storage::RInternationalAllowance;
using app_storage::RNationalAllowance;
using app_storage::RProduct;

namespace {

std::vector<QString> vec(const QStringList& l) { return std::vector<QString>(l.begin(), l.end()); }

// The codes 33 and 44 give [33, 44], and an empty list gives [].
QString listText(const std::vector<QString>& codes) {
  return u'[' + QStringList(codes.begin(), codes.end()).join(QStringLiteral(", ")) + u']';
}

template <class T>
QString orNull(const std::optional<T>& v) {
  if (!v) return QStringLiteral("null");
  // Without this branch a bool would be promoted to int and print as 1 or 0.
  if constexpr (std::is_same_v<T, bool>) {
    return *v ? QStringLiteral("true") : QStringLiteral("false");
  } else {
    return QString::number(*v);
  }
}

}  // namespace

// Calls itself for nested values, so an object with key a holding 1, null and the text x gives {a:
// [1, null, x]}. Depth of nesting is depth of recursion.
QString traceText(const Json& v) {
  if (v.is_null()) return QStringLiteral("null");
  // Strings are taken out directly because dump would put quotes around them and escape
  // characters.
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_array()) {
    QStringList parts;
    for (const Json& e : v) parts << traceText(e);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
  }
  if (v.is_object()) {
    QStringList parts;
    for (auto it = v.begin(); it != v.end(); ++it)
      parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + traceText(it.value());
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
  }
  // Reached by numbers and booleans, whose JSON text is already the wanted form.
  return QString::fromStdString(v.dump());
}

RNationalAllowance toRNationalAllowance(const entities::NationalAllowance& a) {
  return RNationalAllowance(vec(a.phoneNumberPrefixes), a.isAllowanceUnlimited, a.allowanceValue);
}

RInternationalAllowance toRInternationalAllowance(const entities::InternationalAllowance& a) {
  // Each conversion logs twice, so a product with an international allowance for both texts and
  // calls makes four log calls.
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Converting to RInternationalAllowance with codes: ") +
                     listText(vec(a.callingCountryCodes)) + QStringLiteral(" (count: ") +
                     QString::number(a.callingCountryCodes.size()) + QStringLiteral("), unlimited: ") +
                     orNull(a.isAllowanceUnlimited) + QStringLiteral(", value: ") + orNull(a.allowanceValue));
  RInternationalAllowance r(vec(a.callingCountryCodes), a.isAllowanceUnlimited, a.allowanceValue);
  // Read back from the new record, not from the entity, so that the second log line shows what the
  // record really holds.
  const auto codes = r.callingCountryCodes();
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Created RInternationalAllowance with codes: ") +
                     listText(codes) + QStringLiteral(" (count: ") + QString::number(codes.size()) + u')');
  return r;
}

RAllowance toRAllowance(const entities::Allowance& a) {
  // The two parts are independent: either may be absent, and an absent one is passed on as absent
  // instead of as an allowance of zero.
  std::optional<RNationalAllowance> national;
  std::optional<RInternationalAllowance> international;
  if (a.national) national = toRNationalAllowance(*a.national);
  if (a.international) international = toRInternationalAllowance(*a.international);
  return RAllowance(national, international);
}

RProduct toRProduct(const entities::Product& p) {
  RProduct::Fields f;
  f.isoCountryCode = p.isoCountryCode;
  f.countryName = p.countryName;
  f.description = p.description;
  f.type = p.type;
  f.name = p.name;
  f.externalProductId = p.externalProductId;
  f.restrictionSet = vec(p.restrictionSet);
  // An absent allowance leaves the link unset, which stays distinct from an allowance record whose
  // two parts are both absent.
  if (p.smsAllowance) f.smsAllowance = toRAllowance(*p.smsAllowance);
  if (p.callsAllowance) f.callsAllowance = toRAllowance(*p.callsAllowance);
  return RProduct(p.id, f);
}

}  // namespace storage
