#pragma once
// The product and its allowances to and from their stored form.

#include "app_storage/record_conversions/stored_product_records.h"
#include "entities/product.h"

namespace storage {

r_product::RProduct toRProduct(const entities::Product& product);
r_product::RAllowance toRAllowance(const entities::Allowance& allowance);
r_product::RNationalAllowance toRNationalAllowance(const entities::NationalAllowance& allowance);
// Traces the codes before and after the conversion.
r_product::RInternationalAllowance toRInternationalAllowance(const entities::InternationalAllowance& allowance);

entities::Product toProduct(const r_product::RProduct& stored);

}  // namespace storage
