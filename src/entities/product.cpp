/*
 * Expands the field lists of the product and its allowances into their JSON writers.
 */
#include "entities/product.h"

namespace entities {

KQ_ENTITY_TO_JSON(NationalAllowance, KQ_NATIONAL_ALLOWANCE_FIELDS)
KQ_ENTITY_TO_JSON(InternationalAllowance, KQ_INTERNATIONAL_ALLOWANCE_FIELDS)
KQ_ENTITY_TO_JSON(Allowance, KQ_ALLOWANCE_FIELDS)
KQ_ENTITY_TO_JSON(Product, KQ_PRODUCT_FIELDS)

}  // namespace entities
