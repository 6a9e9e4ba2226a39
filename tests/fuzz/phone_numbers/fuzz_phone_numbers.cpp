// What a user types or a record carries as a phone number, through every public
// operation of the formatter. Nothing may crash, hang or index out of range.

#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using utils::PhoneNumberFormatter;
  // The formatter needs the signed-in user's locale, as in the application; the
  // last byte picks one of a few.
  static utils::FixedUserLocale locale(QStringLiteral("en_US"));
  static const bool installed = [] {
    utils::UserLocaleProvider::setCurrent(&locale);
    return true;
  }();
  (void)installed;
  if (size > 0) {
    static const char* const locales[] = {"en_US", "en_GB", "de_DE", "fr_CA", "pt_BR", "xx_YY", ""};
    const QString wanted = QString::fromLatin1(locales[data[size - 1] % 7]);
    if (locale.sourceLocale() != wanted) locale.setLocale(wanted);
  }
  try {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)PhoneNumberFormatter::processNumberForDestination(text);
    (void)PhoneNumberFormatter::cleanNumberToDial(text);
    (void)PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(text);
    (void)PhoneNumberFormatter::formatPhoneNumber(text);
    (void)PhoneNumberFormatter::formatStaticPhoneNumber(text);
    (void)PhoneNumberFormatter::getFormattedNumberStartingWithPlus(text);
    (void)PhoneNumberFormatter::hasEmergencyNumberMatch(text);
    (void)PhoneNumberFormatter::getInputMaskOnInput(text);
    (void)PhoneNumberFormatter::getLocale(text);
    (void)PhoneNumberFormatter::getLocaleByCountryCode(text);
    (void)PhoneNumberFormatter::getMaskFromLocale(text);
    (void)PhoneNumberFormatter::getCountryNameFromLocale(text);
    (void)PhoneNumberFormatter::getCountryCodeFromLocale(text);
    (void)PhoneNumberFormatter::isNumericWithOptionalPlus(text);
    (void)PhoneNumberFormatter::stripNumericPartFromTextPhoneNumber(text);
    // The text split in two: a mask and the digits laid into it.
    const qsizetype half = text.size() / 2;
    (void)PhoneNumberFormatter::applyMask(text.mid(half), text.left(half), size % 2);
    (void)PhoneNumberFormatter::applyFormatting(text.left(half), text.mid(half), size % 3);
  } catch (const utils::LocaleError&) {
    // The documented refusal when the locale names no country.
  }
  return 0;
}
