#pragma once
// The stored subscription product of the user with its allowances. The allowance
// records have no key: they are parts of the product that links them.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the conversions to and from the entity follow from it.

#include <functional>

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/product.h"

namespace app_storage {

#define KQ_R_NATIONAL_ALLOWANCE_FIELDS(F) \
  F(TEXTS, phoneNumberPrefixes)           \
  F(OPT_BOOL, isAllowanceUnlimited)       \
  F(OPT_INT, allowanceValue)

class RNationalAllowance : public Record {
  KQ_DECLARED_FIELDS(KQ_R_NATIONAL_ALLOWANCE_FIELDS)
  KQ_DECLARED_RECORD(RNationalAllowance, entities::NationalAllowance, KQ_R_NATIONAL_ALLOWANCE_FIELDS)
  explicit RNationalAllowance(const Fields& f = {});
  static RNationalAllowance fromEntity(const entities::NationalAllowance& a) { return RNationalAllowance(fieldsFrom(a)); }
};

#define KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS(F) \
  F(TEXTS, callingCountryCodes)                \
  F(OPT_BOOL, isAllowanceUnlimited)            \
  F(OPT_INT, allowanceValue)

class RInternationalAllowance : public Record {
  KQ_DECLARED_FIELDS(KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS)
  KQ_DECLARED_RECORD(RInternationalAllowance, entities::InternationalAllowance, KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS)
  explicit RInternationalAllowance(const Fields& f = {});
  // Traces the codes before and after the conversion.
  static RInternationalAllowance fromEntity(const entities::InternationalAllowance& a);
};

#define KQ_R_ALLOWANCE_FIELDS(F)            \
  F(LINK, national, RNationalAllowance)     \
  F(LINK, international, RInternationalAllowance)

class RAllowance : public Record {
  KQ_DECLARED_FIELDS(KQ_R_ALLOWANCE_FIELDS)
  KQ_DECLARED_RECORD(RAllowance, entities::Allowance, KQ_R_ALLOWANCE_FIELDS)
  explicit RAllowance(const Fields& f = {});
  static RAllowance fromEntity(const entities::Allowance& a) { return RAllowance(fieldsFrom(a)); }
};

#define KQ_R_PRODUCT_FIELDS(F)           \
  F(KEY_P, id)                           \
  F(OPT_TEXT, isoCountryCode)            \
  F(OPT_TEXT, countryName)               \
  F(OPT_TEXT, description)               \
  F(OPT_TEXT, type)                      \
  F(OPT_TEXT, name)                      \
  F(OPT_TEXT, externalProductId)         \
  F(TEXTS, restrictionSet)               \
  F(LINK, smsAllowance, RAllowance)      \
  F(LINK, callsAllowance, RAllowance)

class RProduct : public Record {
  KQ_DECLARED_FIELDS(KQ_R_PRODUCT_FIELDS)
  KQ_DECLARED_STORED(RProduct, KQ_R_PRODUCT_FIELDS)
  KQ_DECLARED_COPY(KQ_R_PRODUCT_FIELDS)
  explicit RProduct(const QString& id, const Fields& f = {});
  static RProduct fromEntity(const entities::Product& p) { return RProduct(p.id, fieldsFrom(p)); }

  // Asks the product cache first (when one is installed); converts the record itself
  // on a miss or without a cache.
  entities::Product toEntity() const;
  // The record's own conversion, without the cache.
  entities::Product convert() const;

  // The user session's product cache: the product it keeps for the id, or none.
  using Cache = std::function<std::optional<entities::Product>(const QString& id, const RProduct& stored)>;
  static void setCache(Cache cache);
};

// A value as the trace lines write it: lists in square brackets and maps in braces,
// entries separated by a comma and a blank, texts bare, a missing value as null.
QString traceText(const Json& value);

}  // namespace app_storage
