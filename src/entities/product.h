#pragma once
// The user's subscription product with its SMS and calling allowances. Each field is
// declared once, in its JSON form's order (see entities/declared_entity.h).

#include "core/json.h"
#include "entities/declared_entity.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace entities {

// "phoneNumberPrefixes" always, the other keys only when present.
#define KQ_NATIONAL_ALLOWANCE_FIELDS(F)                                              \
  F(ALWAYS, QStringList, phoneNumberPrefixes) /* the national prefixes it covers */ \
  F(IF, std::optional<bool>, isAllowanceUnlimited)                                   \
  F(IF, std::optional<qint64>, allowanceValue) /* minutes for calls, messages for SMS */
struct NationalAllowance {
  KQ_ENTITY_VALUE(NationalAllowance, KQ_NATIONAL_ALLOWANCE_FIELDS)
};

#define KQ_INTERNATIONAL_ALLOWANCE_FIELDS(F)                                                  \
  F(ALWAYS, QStringList, callingCountryCodes) /* shown as the number of countries */         \
  F(IF, std::optional<bool>, isAllowanceUnlimited)                                            \
  F(IF, std::optional<qint64>, allowanceValue)
struct InternationalAllowance {
  KQ_ENTITY_VALUE(InternationalAllowance, KQ_INTERNATIONAL_ALLOWANCE_FIELDS)
};

// Present parts only; an allowance with neither is an empty object.
#define KQ_ALLOWANCE_FIELDS(F)                         \
  F(IF, std::optional<NationalAllowance>, national) \
  F(IF, std::optional<InternationalAllowance>, international)
struct Allowance {
  KQ_ENTITY_VALUE(Allowance, KQ_ALLOWANCE_FIELDS)
};

// "id" and "restrictionSet" always, every other key only when present. The fields
// copied between the product's forms are all but the id, the restrictions and the
// allowances (see copyProductFields).
#define KQ_PRODUCT_FIELDS(F)                                                              \
  F(ALWAYS_OWN, QString, id)                                                              \
  F(IF, std::optional<QString>, isoCountryCode)                                           \
  F(IF, std::optional<QString>, countryName)                                              \
  F(IF, std::optional<QString>, description)                                              \
  F(IF, std::optional<QString>, type)                                                     \
  F(IF, std::optional<QString>, name) /* the plan name */                                 \
  F(IF, std::optional<QString>, externalProductId)                                        \
  F(ALWAYS_OWN, QStringList, restrictionSet) /* the product's restrictions, server order */ \
  F(IF_OWN, std::optional<Allowance>, smsAllowance)                                       \
  F(IF_OWN, std::optional<Allowance>, callsAllowance)
struct Product {
  KQ_ENTITY_VALUE(Product, KQ_PRODUCT_FIELDS)
};

}  // namespace entities
