/*
 * Checks which of several settings becomes the user's locale and that the phone rules follow it.
 * The decision is first tested alone through resolveSourceLocale; after that a provider is made
 * current and the country code of a formatted number reveals which locale was used.
 */
#include "utils/user_locale_provider.h"

#include <gtest/gtest.h>

#include "utils/phone_number_formatter.h"

namespace {

using utils::PhoneNumberFormatter;
using utils::SessionLocaleProvider;

TEST(SourceLocale, DecidesBetweenUserCompanyAndSystem) {
  struct Case {
    std::optional<QString> user;
    std::optional<QString> company;
    const char* system;
    const char* expected;
  };
  // An absent user setting and an empty one differ: absent goes straight to the system even when a
  // company locale exists, while empty asks the company first. The text "System Default" also
  // skips the company. The system's en_GB comes out as en-GB.
  const std::vector<Case> cases{
      {std::nullopt, QStringLiteral("fr-FR"), "en_GB", "en-GB"},
      {QStringLiteral(""), QStringLiteral("fr-FR"), "en_GB", "fr-FR"},
      {QStringLiteral(""), std::nullopt, "en_GB", "en-GB"},
      {QStringLiteral("System Default"), QStringLiteral("fr-FR"), "de_DE", "de-DE"},
      {QStringLiteral("en-IE"), QStringLiteral("fr-FR"), "de_DE", "en-IE"},
      {QStringLiteral("zh-Hans-CN"), std::nullopt, "en_US", "zh-Hans-CN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utils::resolveSourceLocale(c.user, c.company, QString::fromUtf8(c.system)), QString::fromUtf8(c.expected))
        << c.user.value_or("<absent>").toStdString() << " / " << c.company.value_or("<absent>").toStdString();
}

// The rules see every change of the session's settings at their next call.
TEST(SessionLocaleProvider, ChangesReachThePhoneRules) {
  SessionLocaleProvider session{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider pin{session};
  const QString national = QStringLiteral("07700900123");
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(national), QStringLiteral("+17700900123"));
  // The user's setting has to be emptied first, since a filled one such as en-US takes precedence
  // over the company's.
  session.setUserLocale(QStringLiteral(""));
  session.setCompanyLocale(QStringLiteral("en-GB"));
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(national), QStringLiteral("+447700900123"));
  session.setUserLocale(QStringLiteral("fr-FR"));
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(national), QStringLiteral("+337700900123"));
  session.setUserLocale(QStringLiteral("System Default"));
  session.setSystemLocaleName(QStringLiteral("de-DE"));
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(national), QStringLiteral("+497700900123"));
}

TEST(SessionLocaleProvider, ADestroyedProviderIsNoLongerAsked) {
  {
    utils::FixedUserLocale gone{QStringLiteral("en-GB")};
    // Set directly, without a scoped pin, so that nothing but the provider's own destruction can
    // clear the current pointer.
    utils::UserLocaleProvider::setCurrent(&gone);
    EXPECT_EQ(PhoneNumberFormatter::sourceLocale(), QStringLiteral("en-GB"));
  }
  EXPECT_EQ(utils::UserLocaleProvider::current(), nullptr);
  EXPECT_THROW(PhoneNumberFormatter::sourceLocale(), utils::LocaleError);
}

}  // namespace
