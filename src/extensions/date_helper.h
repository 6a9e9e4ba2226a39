#pragma once

#include "core/time/date_time.h"

struct DateHelper {
  // Same year, month and day, each read in its own value's zone; no conversion, so
  // callers convert both to local first.
  static bool isSameDate(const core::DateTime& self, const core::DateTime& other);
};
