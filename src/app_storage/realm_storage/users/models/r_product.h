#pragma once
// The stored subscription product of the user with its allowances. The allowance
// records have no key: they are parts of the product that links them.

#include <functional>

#include "app_storage/realm_storage/record.h"
#include "entities/product.h"

namespace app_storage {

class RNationalAllowance : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RNationalAllowance(const std::vector<QString>& phoneNumberPrefixes = {},
                              std::optional<bool> isAllowanceUnlimited = std::nullopt,
                              std::optional<qint64> allowanceValue = std::nullopt);
  explicit RNationalAllowance(object_db::Object o) : Record(std::move(o)) {}
  static RNationalAllowance fromEJson(const Json& json);

  KQ_TEXTS(phoneNumberPrefixes)
  KQ_OPT_BOOL(isAllowanceUnlimited)
  KQ_OPT_INT(allowanceValue)

  entities::NationalAllowance toEntity() const;
  Json toJson() const;
};

class RInternationalAllowance : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RInternationalAllowance(const std::vector<QString>& callingCountryCodes = {},
                                   std::optional<bool> isAllowanceUnlimited = std::nullopt,
                                   std::optional<qint64> allowanceValue = std::nullopt);
  explicit RInternationalAllowance(object_db::Object o) : Record(std::move(o)) {}
  static RInternationalAllowance fromEJson(const Json& json);

  KQ_TEXTS(callingCountryCodes)
  KQ_OPT_BOOL(isAllowanceUnlimited)
  KQ_OPT_INT(allowanceValue)

  entities::InternationalAllowance toEntity() const;
  Json toJson() const;
};

class RAllowance : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RAllowance(const std::optional<RNationalAllowance>& national = std::nullopt,
                      const std::optional<RInternationalAllowance>& international = std::nullopt);
  explicit RAllowance(object_db::Object o) : Record(std::move(o)) {}
  static RAllowance fromEJson(const Json& json);

  KQ_LINK(RNationalAllowance, national)
  KQ_LINK(RInternationalAllowance, international)

  entities::Allowance toEntity() const;
  Json toJson() const;
};

class RProduct : public Record {
 public:
  struct Fields {
    std::optional<QString> isoCountryCode;
    std::optional<QString> countryName;
    std::optional<QString> description;
    std::optional<QString> type;
    std::optional<QString> name;
    std::optional<QString> externalProductId;
    std::vector<QString> restrictionSet;
    std::optional<RAllowance> smsAllowance;
    std::optional<RAllowance> callsAllowance;
  };
  static const object_db::ClassSchema& schema();
  explicit RProduct(const QString& id, const Fields& f = {});
  explicit RProduct(object_db::Object o) : Record(std::move(o)) {}
  static RProduct fromEJson(const Json& json);

  KQ_TEXT(id)
  KQ_OPT_TEXT(isoCountryCode)
  KQ_OPT_TEXT(countryName)
  KQ_OPT_TEXT(description)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(name)
  KQ_OPT_TEXT(externalProductId)
  KQ_TEXTS(restrictionSet)
  KQ_LINK(RAllowance, smsAllowance)
  KQ_LINK(RAllowance, callsAllowance)

  // Asks the product cache first (when one is installed); converts the record itself
  // on a miss or without a cache.
  entities::Product toEntity() const;
  // The record's own conversion, without the cache.
  entities::Product convert() const;
  Json toJson() const;

  // The user session's product cache: the product it keeps for the id, or none.
  using Cache = std::function<std::optional<entities::Product>(const QString& id, const RProduct& stored)>;
  static void setCache(Cache cache);
};

}  // namespace app_storage
