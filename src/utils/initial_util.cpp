/*
 * Joins the upper-cased first characters of both names; one missing name means no initials, not
 * one.
 */
#include "utils/initial_util.h"

namespace utils {

QString initialUtil(const std::optional<QString>& firstName, const std::optional<QString>& lastName) {
  if (!firstName || !lastName || firstName->isEmpty() || lastName->isEmpty()) return {};
  return firstName->left(1).toUpper() + lastName->left(1).toUpper();
}

}  // namespace utils
