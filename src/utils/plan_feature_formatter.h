#pragma once
// The allowances of the user's subscription product as the profile shows them; a
// missing product, allowance, part or value reads as false or 0.

#include "entities/product.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace utils {

class PlanFeatureFormatter {
 public:
  using ProductRef = const std::optional<entities::Product>&;
  PlanFeatureFormatter() = delete;

  static bool isUnlimtedNationalCallPlan(ProductRef product);
  static qint64 nationalCallingMinutes(ProductRef product);
  static bool isUnlimtedInternationalCallPlan(ProductRef product);
  static qint64 internationalCallingMinutes(ProductRef product);
  static qint64 internationalCallAllowanceCountryCount(ProductRef product);
  static bool isUnlimitedNationalSmsPlan(ProductRef product);
  static qint64 nationalSmsCount(ProductRef product);
  static bool isUnlimitedInternationalSmsPlan(ProductRef product);
  static qint64 internationalSmsCount(ProductRef product);

  // The four lines of the calling and SMS plans, in order: national and international
  // calls, national and international SMS ("National min 500", "International
  // Unlimited to 12 countries", "National 100 SMS", ...). Only "Unlimited" is bold.
  static QStringList planLines(ProductRef product);
};

}  // namespace utils
