/*
 * Compares calendar fields only, so two times a minute apart across midnight differ.
 */
#include "extensions/date_helper.h"

bool DateHelper::isSameDate(const core::DateTime& self, const core::DateTime& other) {
  const auto a = self.fields();
  const auto b = other.fields();
  return a.year == b.year && a.month == b.month && a.day == b.day;
}
