#include "entities/product.h"

#include "entities/json_write.h"

namespace entities {

namespace {

using json::put;
using json::putIf;
using json::putPart;

}  // namespace

Json NationalAllowance::toJson() const {
  Json o = Json::object();
  put(o, "phoneNumberPrefixes", json::texts(phoneNumberPrefixes));
  putIf(o, "isAllowanceUnlimited", isAllowanceUnlimited);
  putIf(o, "allowanceValue", allowanceValue);
  return o;
}

Json InternationalAllowance::toJson() const {
  Json o = Json::object();
  put(o, "callingCountryCodes", json::texts(callingCountryCodes));
  putIf(o, "isAllowanceUnlimited", isAllowanceUnlimited);
  putIf(o, "allowanceValue", allowanceValue);
  return o;
}

Json Allowance::toJson() const {
  Json o = Json::object();
  putPart(o, "national", national);
  putPart(o, "international", international);
  return o;
}

Json Product::toJson() const {
  Json o = Json::object();
  put(o, "id", id.toStdString());
  putIf(o, "isoCountryCode", isoCountryCode);
  putIf(o, "countryName", countryName);
  putIf(o, "description", description);
  putIf(o, "type", type);
  putIf(o, "name", name);
  putIf(o, "externalProductId", externalProductId);
  put(o, "restrictionSet", json::texts(restrictionSet));
  putPart(o, "smsAllowance", smsAllowance);
  putPart(o, "callsAllowance", callsAllowance);
  return o;
}

}  // namespace entities
