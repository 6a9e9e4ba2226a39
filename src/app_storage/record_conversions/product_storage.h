#pragma once
// The product and its allowances to their stored form (a new, not yet stored record).

#include "app_storage/realm_storage/users/models/r_product.h"
#include "entities/product.h"

namespace storage {

app_storage::RProduct toRProduct(const entities::Product& product);
app_storage::RAllowance toRAllowance(const entities::Allowance& allowance);
app_storage::RNationalAllowance toRNationalAllowance(const entities::NationalAllowance& allowance);
// Traces the codes before and after the conversion.
app_storage::RInternationalAllowance toRInternationalAllowance(const entities::InternationalAllowance& allowance);

// A value as the trace lines write it: lists in square brackets and maps in braces,
// entries separated by a comma and a blank, texts bare, a missing value as null.
QString traceText(const Json& value);

}  // namespace storage
