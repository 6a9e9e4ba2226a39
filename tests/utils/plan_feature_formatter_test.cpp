// The plan's allowances as the profile shows them, from no product to unlimited plans.
#include "utils/plan_feature_formatter.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

// Builds a product with all four allowance parts. nu and nv are the unlimited flag and the amount
// for national calls, iu and iv those for international ones. International texts are never
// unlimited and get half of sms by whole-number division, so 100 shows up as 50 in the expected
// lines.
entities::Product product(std::optional<bool> nu, std::optional<qint64> nv, std::optional<bool> iu,
                          std::optional<qint64> iv, QStringList countries, bool smsUnlimited, qint64 sms) {
  entities::Product p;
  p.id = QStringLiteral("p1");
  entities::Allowance calls;
  calls.national = entities::NationalAllowance{{}, nu, nv};
  calls.international = entities::InternationalAllowance{countries, iu, iv};
  p.callsAllowance = calls;
  entities::Allowance texts;
  texts.national = entities::NationalAllowance{{}, smsUnlimited, sms};
  texts.international = entities::InternationalAllowance{{}, false, sms / 2};
  p.smsAllowance = texts;
  return p;
}

// The four lines come in a fixed order: national and international calls, then national and
// international texts.
TEST(PlanFeatureFormatter, LinesForEveryKindOfPlan) {
  struct Row {
    const char* name;
    std::optional<entities::Product> product;
    QStringList lines;
  };
  // This product has a calls allowance without parts and no texts set at all. It must read exactly
  // like having no product, which means zeros and not an error.
  entities::Product noCallsPart;
  noCallsPart.id = QStringLiteral("p2");
  noCallsPart.callsAllowance = entities::Allowance{};
  // The rows copy noCallsPart, so it has to be filled in before this point.
  const Row rows[] = {
      {"no product", std::nullopt,
       {"National min 0", "International 0 min to 0 countries", "National 0 SMS", "International 0 SMS"}},
      {"an allowance without parts", noCallsPart,
       {"National min 0", "International 0 min to 0 countries", "National 0 SMS", "International 0 SMS"}},
      {"limited", product(false, 500, false, 300, {"GB", "FR"}, false, 100),
       {"National min 500", "International 300 min to 2 countries", "National 100 SMS", "International 50 SMS"}},
      {"unlimited ignores the numbers but keeps the countries", product(true, 500, true, 300, {"GB", "FR", "DE"}, true, 10),
       {"National Unlimited min ", "International Unlimited to 3 countries", "National Unlimited SMS",
        "International 5 SMS"}},
      {"flags and values missing", product(std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, false, 0),
       {"National min 0", "International 0 min to 0 countries", "National 0 SMS", "International 0 SMS"}},
  };
  for (const Row& r : rows) {
    // Adds the row's name to a failure, which would otherwise show only the two lists.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(PlanFeatureFormatter::planLines(r.product), r.lines);
  }
  const auto p = std::optional(product(false, 1234567, false, 0, {"GB"}, false, 0));
  // The same amount is checked as a number and as text, so that a separator such as in 1,234,567
  // would be noticed.
  EXPECT_EQ(PlanFeatureFormatter::nationalCallingMinutes(p), 1234567);
  EXPECT_EQ(PlanFeatureFormatter::planLines(p)[0], "National min 1234567") << "no grouping";
}

}  // namespace
}  // namespace utils
