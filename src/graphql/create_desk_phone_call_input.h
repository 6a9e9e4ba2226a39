#pragma once
// The creation-time text of a desk-phone call input.

#include "core/json.h"

#include <QString>
#include <optional>

namespace graphql {

// Absent for a missing or null value; a text with a fraction keeps its first three
// fraction digits and ends in "Z"; a text without one is returned unchanged; any
// other value fails with TypeError.
std::optional<QString> deskPhoneCreatedAtText(const Json* value);

}  // namespace graphql
