#pragma once
// The one set of rules that turns a telephone number, typed or stored in any
// form, into the dial string for SIP and SMS, the text shown for it, and the mask
// of a number field. The user's country comes from UserLocaleProvider.
//
// Operations that need the user's country raise LocaleError when there is no
// provider or its locale has no region; numbers that do not depend on the
// country (emergency, short, "twc" targets, "+" and "00" numbers) never do.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace utils {

class PhoneNumberFormatter {
 public:
  using Table = std::vector<std::pair<QString, QString>>;
  struct MaskEntry {
    QString locale;
    QStringList masks;
  };

  PhoneNumberFormatter() = delete;

  // Dialling.
  static QString processNumberForDestination(const QString& number);
  static QString cleanNumberToDial(const QString& number);
  static QString cleanNumberAndProcessNumberForDestination(const QString& number);

  // Display.
  static QString formatPhoneNumber(const QString& number);
  static QString formatStaticPhoneNumber(const QString& number);
  static QString getFormattedNumberStartingWithPlus(const QString& number);
  static QString applyFormatting(const QString& mask, const QString& number, bool international);
  static QString applyMask(const QString& digits, const QString& mask, bool international);
  static bool hasEmergencyNumberMatch(const QString& number);

  // Typing.
  static std::optional<QString> getInputMaskOnInput(const QString& typed);

  // Countries.
  static std::optional<QString> getLocale(const QString& number);
  static std::optional<QString> getLocaleByCountryCode(const QString& number);
  static std::optional<QString> getMaskFromLocale(const QString& locale);
  static QString getCountryNameFromLocale(const QString& localeOrRegion);
  static std::optional<QString> getCountryCodeFromLocale(const QString& locale);

  // Text tests.
  static bool isNumericWithOptionalPlus(const QString& text);
  static QString stripNumericPartFromTextPhoneNumber(const QString& text);

  // The user's locale, as the provider in force gives it.
  static QString sourceLocale();

  // The tables, in their defined order.
  static const std::vector<MaskEntry>& masks();
  static const Table& localeMap();
  static const Table& countryCodeMap();
  static const Table& countryNameMap();
  static const Table& isoCodeMap();

  // The region of a locale: the subtag after the language and an optional
  // four-letter script ("GB" for en-GB, "CN" for zh-Hans-CN); none when absent.
  static std::optional<QString> regionOf(const QString& locale);
};

}  // namespace utils
