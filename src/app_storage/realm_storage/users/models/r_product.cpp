/*
 * Turns products and their allowances into stored records and back, and renders values as text for
 * trace lines. Reading a product asks an optional callback first and falls back to the record's
 * own conversion. That callback is one shared function for the whole process, so installing it
 * changes what toEntity gives for every RProduct.
 */
#include "app_storage/realm_storage/users/models/r_product.h"

#include "app_storage/realm_storage/users/user_storage.h"
#include "loggers/app_logger.h"

namespace app_storage {

namespace {

// Starts out empty, so RProduct::toEntity converts the record itself until setCache installs a
// callback.
RProduct::Cache& cache() {
  static RProduct::Cache c;
  return c;
}

// Two codes 33 and 49 give [33, 49]; an empty list gives [].
QString listText(const std::vector<QString>& codes) {
  return u'[' + QStringList(codes.begin(), codes.end()).join(QStringLiteral(", ")) + u']';
}

template <class T>
QString orNull(const std::optional<T>& v) {
  if (!v) return QStringLiteral("null");
  // QString::number would write a bool as 1 or 0, so bools are split off at compile time.
  if constexpr (std::is_same_v<T, bool>) {
    return *v ? QStringLiteral("true") : QStringLiteral("false");
  } else {
    return QString::number(*v);
  }
}

}  // namespace

// Calls itself for nested values, so {"a":["x",null],"b":true} becomes {a: [x, null], b: true}.
// Texts are neither quoted nor escaped, so the result cannot be parsed back as JSON.
QString traceText(const Json& v) {
  if (v.is_null()) return QStringLiteral("null");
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
  // Numbers and booleans end up here; their JSON form is already the wanted text.
  return QString::fromStdString(v.dump());
}

// --- the allowances

KQ_DEFINE_DECLARED_RECORD(RNationalAllowance, KQ_R_NATIONAL_ALLOWANCE_FIELDS, UserStorage::findClass)
RNationalAllowance::RNationalAllowance(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_NATIONAL_ALLOWANCE_FIELDS) }
Json RNationalAllowance::toJson() const { return toEntity().toJson(); }

KQ_DEFINE_DECLARED_RECORD(RInternationalAllowance, KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS, UserStorage::findClass)
RInternationalAllowance::RInternationalAllowance(const Fields& f) : Record(schema()) {
  KQ_FIELD_SETS(KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS)
}
RInternationalAllowance RInternationalAllowance::fromEntity(const entities::InternationalAllowance& a) {
  const std::vector<QString> given(a.callingCountryCodes.begin(), a.callingCountryCodes.end());
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Converting to RInternationalAllowance with codes: ") +
                     listText(given) + QStringLiteral(" (count: ") + QString::number(given.size()) +
                     QStringLiteral("), unlimited: ") + orNull(a.isAllowanceUnlimited) + QStringLiteral(", value: ") +
                     orNull(a.allowanceValue));
  RInternationalAllowance r(fieldsFrom(a));
  // Read back from the new record and not from the given codes, so comparing the two trace lines
  // shows whether the conversion lost or reordered a code.
  const auto codes = r.callingCountryCodes();
  app_logger::Log::d(QStringLiteral("InternationalAllowance: Created RInternationalAllowance with codes: ") +
                     listText(codes) + QStringLiteral(" (count: ") + QString::number(codes.size()) + u')');
  return r;
}
Json RInternationalAllowance::toJson() const { return toEntity().toJson(); }

KQ_DEFINE_DECLARED_RECORD(RAllowance, KQ_R_ALLOWANCE_FIELDS, UserStorage::findClass)
RAllowance::RAllowance(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_ALLOWANCE_FIELDS) }
Json RAllowance::toJson() const { return toEntity().toJson(); }

// --- RProduct

KQ_DEFINE_DECLARED_RECORD(RProduct, KQ_R_PRODUCT_FIELDS, UserStorage::findClass)
RProduct::RProduct(const QString& id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  KQ_FIELD_SETS(KQ_R_PRODUCT_FIELDS)
}

// Replaces any earlier callback; passing an empty function takes the cache out again, since
// toEntity tests it before the call.
void RProduct::setCache(Cache c) { cache() = std::move(c); }

entities::Product RProduct::toEntity() const {
  if (cache()) {
    // The callback must use convert when it needs this record's product: calling toEntity on it
    // would land here again and recurse.
    if (auto cached = cache()(id(), *this)) return *cached;
  }
  return convert();
}

entities::Product RProduct::convert() const {
  entities::Product p;
  copyTo(p);
  return p;
}

// Uses convert and not toEntity, so the JSON shows this record's content even when the cache keeps
// a different product for the same id.
Json RProduct::toJson() const { return convert().toJson(); }

}  // namespace app_storage
