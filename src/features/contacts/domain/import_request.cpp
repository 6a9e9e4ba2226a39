/*
 * Turns the contacts of the computer's store into create inputs, one for each contact and in the
 * same order, even for a contact without phones. importInputs picks the phones by label and passes
 * each to importPhone, which formats the number and splits it into national digits, a text without
 * separators and a region. The first region found becomes the contact's country.
 */
#include "features/contacts/domain/import_request.h"

#include <QRegularExpression>

#include "utils/phone_number_formatter.h"

namespace contacts {

using utils::PhoneNumberFormatter;

QString importTypeText(EContactImportType type) {
  return type == EContactImportType::eShareWithOrg ? QStringLiteral("Shared") : QStringLiteral("Private");
}

namespace {

QString formatted(const QString& number) {
  try {
    return PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    return number;  // a national number without the user's country: as it stands
  }
}

// Searches the map backwards, from locale to dial code; when several codes share a locale, the
// first in the map's order is taken.
std::optional<QString> dialCodeOf(const QString& locale) {
  for (const auto& [code, loc] : PhoneNumberFormatter::localeMap())
    if (loc == locale) return code;
  return std::nullopt;
}

QString digitsOnly(QString text) {
  static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
  return text.remove(nonDigits);
}

}  // namespace

ImportPhone importPhone(const QString& storeNumber, const QString& name) {
  ImportPhone p;
  p.name = name;
  const QString text = formatted(storeNumber);
  static const QRegularExpression separators(QStringLiteral("[-() ]"));
  // Works on a copy, because the fallback at the end still needs the separators in the text to see
  // where the dial code stops.
  p.e164number = QString(text).remove(separators);
  if (!text.startsWith(QLatin1Char('+'))) {
    // Without a leading plus no country can be told: countryCode stays empty and all digits count
    // as national.
    p.number = digitsOnly(text);
    return p;
  }
  const std::optional<QString> locale = PhoneNumberFormatter::getLocaleByCountryCode(text);
  if (locale) {
    if (const auto region = PhoneNumberFormatter::regionOf(*locale)) p.countryCode = *region;
    const QString digits = digitsOnly(p.e164number);
    // With the code "49", "+49 30 1234567" has the digits "49301234567" and gives "301234567". If
    // no code is found, or the digits do not begin with it, the fallback below decides.
    if (const auto code = dialCodeOf(*locale); code && digits.startsWith(*code)) {
      p.number = digits.mid(code->size());
      return p;
    }
  }
  // Unknown code: drop the "+" and the digit run after it, as laid out.
  qsizetype i = 1;
  while (i < text.size() && text[i].isDigit()) ++i;
  // The code ends at the first character that is no digit, so "+999 12 34" gives "1234".
  p.number = digitsOnly(text.mid(i));
  return p;
}

std::vector<graphql::InputNonCrmCreateContactInput> importInputs(const std::vector<contacts_store::StoreContact>& contacts,
                                                                 EContactImportType type) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"main", "Primary phone"}, {"mobile", "Mobile phone"}, {"other", "Other phone"}};
  std::vector<graphql::InputNonCrmCreateContactInput> inputs;
  inputs.reserve(contacts.size());
  for (const contacts_store::StoreContact& c : contacts) {
    std::vector<graphql::InputNonCrmPhoneNumbersInput> phones;
    QString country;
    for (const auto& [label, name] : kLabels) {
      // Labels are compared exactly, and only the first phone with a label counts. The phones
      // follow the order of kLabels, not that of the store.
      const auto it = std::find_if(c.phones.begin(), c.phones.end(),
                                   [&](const contacts_store::StorePhone& ph) { return ph.label == QLatin1String(label); });
      if (it == c.phones.end() || it->number.isEmpty()) continue;
      const ImportPhone p = importPhone(it->number, QString::fromLatin1(name));
      // A phone without a region leaves this empty, so a later international phone can still set
      // the country.
      if (country.isEmpty()) country = p.countryCode;
      phones.push_back(graphql::InputNonCrmPhoneNumbersInput({.name = p.name, .number = p.number, .e164number = p.e164number}));
    }
    QString company, department, email;
    // Company and department are searched separately and may come from different organisations.
    for (const auto& o : c.organisations)
      if (company.isEmpty() && !o.company.isEmpty()) company = o.company;
    for (const auto& o : c.organisations)
      if (department.isEmpty() && !o.department.isEmpty()) department = o.department;
    for (const QString& e : c.emails)
      if (!e.isEmpty()) {
        email = e;
        break;
      }
    // Stays four empty texts when no address is labelled "home"; otherwise the first such address
    // fills it.
    graphql::InputNonCrmAddressInput::Args address{QString(), QString(), QString(), QString()};
    for (const auto& a : c.addresses)
      if (a.label == QLatin1String("home")) {
        address = {a.fullAddress, a.street, a.city, a.postalCode};
        break;
      }
    graphql::InputNonCrmCreateContactInput::Args args;
    args.countryCode = country;
    args.firstName = c.givenName;
    args.lastName = c.familyName;
    args.phones = std::move(phones);
    args.type = importTypeText(type);
    args.entity = QStringLiteral("Local");
    args.company = company;
    args.department = department;
    args.address = graphql::InputNonCrmAddressInput(address);
    args.title = QString();
    args.emailAddress = email;
    inputs.emplace_back(args);
  }
  return inputs;
}

}  // namespace contacts
