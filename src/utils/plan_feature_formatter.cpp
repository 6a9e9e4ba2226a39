/*
 * Reads allowances out of an optional product and builds the plan lines from them. The helpers
 * national and international pick the part for calls or SMS; unlimited and value then turn it into
 * a flag or a number. A gap at any level becomes a null pointer, which reads as false or 0, so
 * callers need not test for a product first.
 */
#include "utils/plan_feature_formatter.h"

namespace utils {

namespace {

// The pointer leads into `p` itself and is valid only as long as that product is neither changed
// nor destroyed.
const entities::NationalAllowance* national(const std::optional<entities::Product>& p, bool calls) {
  if (!p) return nullptr;
  const auto& a = calls ? p->callsAllowance : p->smsAllowance;
  return a && a->national ? &*a->national : nullptr;
}

const entities::InternationalAllowance* international(const std::optional<entities::Product>& p, bool calls) {
  if (!p) return nullptr;
  const auto& a = calls ? p->callsAllowance : p->smsAllowance;
  return a && a->international ? &*a->international : nullptr;
}

template <class Part>
bool unlimited(const Part* part) {
  // A flag that is not set counts as limited.
  return part && part->isAllowanceUnlimited.value_or(false);
}
template <class Part>
qint64 value(const Part* part) {
  return part ? part->allowanceValue.value_or(0) : 0;
}

}  // namespace

bool PlanFeatureFormatter::isUnlimtedNationalCallPlan(ProductRef p) { return unlimited(national(p, true)); }
qint64 PlanFeatureFormatter::nationalCallingMinutes(ProductRef p) { return value(national(p, true)); }
bool PlanFeatureFormatter::isUnlimtedInternationalCallPlan(ProductRef p) { return unlimited(international(p, true)); }
qint64 PlanFeatureFormatter::internationalCallingMinutes(ProductRef p) { return value(international(p, true)); }
// Counts the listed country codes of the calls part, whether or not the plan is unlimited.
qint64 PlanFeatureFormatter::internationalCallAllowanceCountryCount(ProductRef p) {
  const auto* part = international(p, true);
  return part ? part->callingCountryCodes.size() : 0;
}
bool PlanFeatureFormatter::isUnlimitedNationalSmsPlan(ProductRef p) { return unlimited(national(p, false)); }
qint64 PlanFeatureFormatter::nationalSmsCount(ProductRef p) { return value(national(p, false)); }
bool PlanFeatureFormatter::isUnlimitedInternationalSmsPlan(ProductRef p) { return unlimited(international(p, false)); }
qint64 PlanFeatureFormatter::internationalSmsCount(ProductRef p) { return value(international(p, false)); }

QStringList PlanFeatureFormatter::planLines(ProductRef p) {
  const QString n = QString::number(nationalCallingMinutes(p));
  const QString nationalCalls = isUnlimtedNationalCallPlan(p) ? QStringLiteral("National Unlimited min ")
                                                        : QStringLiteral("National min ") + n;
  // The unlimited wording has no [minCount], so the first replacement below finds nothing and
  // leaves it alone.
  QString template_ = isUnlimtedInternationalCallPlan(p) ? QStringLiteral(" Unlimited to [countryCount] countries")
                                                         : QStringLiteral(" [minCount] min to [countryCount] countries");
  // The first of each placeholder, minutes first (a number cannot bring a placeholder back).
  auto replaceFirst = [&template_](const QString& placeholder, qint64 number) {
    const qsizetype at = template_.indexOf(placeholder);
    if (at >= 0) template_.replace(at, placeholder.size(), QString::number(number));
  };
  // With 500 minutes and 12 countries the line becomes "International 500 min to 12 countries".
  // Both replacements must run before the list is built.
  replaceFirst(QStringLiteral("[minCount]"), internationalCallingMinutes(p));
  replaceFirst(QStringLiteral("[countryCount]"), internationalCallAllowanceCountryCount(p));
  // The leading space separates this text from the "National" or "International" put before it.
  auto sms = [](bool unlimitedPlan, qint64 count) {
    return unlimitedPlan ? QStringLiteral(" Unlimited SMS") : QStringLiteral(" ") + QString::number(count) + QStringLiteral(" SMS");
  };
  return {nationalCalls, QStringLiteral("International") + template_,
          QStringLiteral("National") + sms(isUnlimitedNationalSmsPlan(p), nationalSmsCount(p)),
          QStringLiteral("International") + sms(isUnlimitedInternationalSmsPlan(p), internationalSmsCount(p))};
}

}  // namespace utils
