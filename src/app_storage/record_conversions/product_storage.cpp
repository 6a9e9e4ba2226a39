#include "app_storage/record_conversions/product_storage.h"

#include "entities/record_fields.h"
#include "loggers/app_logger.h"

namespace storage {

namespace {

QString listText(const QStringList& codes) { return u'[' + codes.join(QStringLiteral(", ")) + u']'; }

template <class T>
QString orNull(const std::optional<T>& v) {
  if (!v) return QStringLiteral("null");
  if constexpr (std::is_same_v<T, bool>) {
    return *v ? QStringLiteral("true") : QStringLiteral("false");
  } else {
    return QString::number(*v);
  }
}

entities::Allowance allowanceEntity(const r_product::RAllowance& a) {
  entities::Allowance out;
  if (a.national) {
    out.national = entities::NationalAllowance{a.national->phoneNumberPrefixes, a.national->isAllowanceUnlimited,
                                               a.national->allowanceValue};
  }
  if (a.international) {
    out.international = entities::InternationalAllowance{
        a.international->callingCountryCodes, a.international->isAllowanceUnlimited, a.international->allowanceValue};
  }
  return out;
}

}  // namespace

r_product::RNationalAllowance toRNationalAllowance(const entities::NationalAllowance& a) {
  r_product::RNationalAllowance r;
  r.phoneNumberPrefixes.append(a.phoneNumberPrefixes);
  r.isAllowanceUnlimited = a.isAllowanceUnlimited;
  r.allowanceValue = a.allowanceValue;
  return r;
}

r_product::RInternationalAllowance toRInternationalAllowance(const entities::InternationalAllowance& a) {
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Converting to RInternationalAllowance with codes: ") +
                     listText(a.callingCountryCodes) + QStringLiteral(" (count: ") +
                     QString::number(a.callingCountryCodes.size()) + QStringLiteral("), unlimited: ") +
                     orNull(a.isAllowanceUnlimited) + QStringLiteral(", value: ") + orNull(a.allowanceValue));
  r_product::RInternationalAllowance r;
  r.callingCountryCodes.append(a.callingCountryCodes);
  r.isAllowanceUnlimited = a.isAllowanceUnlimited;
  r.allowanceValue = a.allowanceValue;
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Created RInternationalAllowance with codes: ") +
                     listText(r.callingCountryCodes) + QStringLiteral(" (count: ") +
                     QString::number(r.callingCountryCodes.size()) + u')');
  return r;
}

r_product::RAllowance toRAllowance(const entities::Allowance& a) {
  r_product::RAllowance r;
  if (a.national) r.national = toRNationalAllowance(*a.national);
  if (a.international) r.international = toRInternationalAllowance(*a.international);
  return r;
}

r_product::RProduct toRProduct(const entities::Product& p) {
  r_product::RProduct r;
  r.id = p.id;
  entities::copyProductFields(p, r, toRAllowance);
  return r;
}

entities::Product toProduct(const r_product::RProduct& r) {
  entities::Product p;
  p.id = r.id;
  entities::copyProductFields(r, p, allowanceEntity);
  return p;
}

}  // namespace storage
