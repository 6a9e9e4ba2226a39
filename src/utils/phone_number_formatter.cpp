/*
 * Turns numbers into dial strings, display text and input masks by string rules over constant
 * tables. A number starting with "+" or "00" is matched to a country by its own digits; for the
 * others the country comes from the user's locale, cached per thread until the provider's epoch
 * changes. Dialling runs processNumberForDestination and then cleanNumberToDial. Display starts at
 * formatPhoneNumber, which picks a mask and passes it through applyFormatting to applyMask. The
 * country lookups use the hash indexes, which are built from the tables on first use.
 */
#include "utils/phone_number_formatter.h"

#include <QHash>

#include "utils/phone_number_tables.h"
#include "utils/user_locale_provider.h"

namespace utils {
namespace {

const QString kPlus = QStringLiteral("+");
const QString kTwc = QStringLiteral("twc");
const QString kExtPrefix = QStringLiteral("Ext: ");
// Compared with the length in characters, not digits, so "+12345" still counts as short.
constexpr qsizetype kShortNumberMax = 6;

// QChar::isDigit would also accept the digits of other scripts, which must not reach a dial
// string.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString asciiDigits(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (isAsciiDigit(c)) out.append(c);
  return out;
}

template <std::size_t N>
PhoneNumberFormatter::Table toTable(const std::array<tables::TextPair, N>& rows) {
  PhoneNumberFormatter::Table t;
  t.reserve(N);
  for (const auto& r : rows) t.emplace_back(QString::fromUtf8(r.key), QString::fromUtf8(r.value));
  return t;
}

// Hash indexes over the tables. Regions are unique in the locale tables, so a
// lookup by region finds the same row a walk in table order would.
struct Indexes {
  QHash<QString, QString> dialCodeByRegion;
  QHash<QString, QString> firstMaskByRegion;
  QHash<QString, QString> localeByDialCode;
  QHash<QString, QString> nameByKey;

  // Built once, on the first call, and constant afterwards, so references and iterators into it
  // stay valid.
  static const Indexes& get() {
    static const Indexes idx = [] {
      Indexes i;
      for (const auto& [locale, code] : PhoneNumberFormatter::countryCodeMap()) {
        // Everything after the first dash is the key, so "en-GB" is filed under "GB".
        const QString region = locale.section(QLatin1Char('-'), 1);
        if (!i.dialCodeByRegion.contains(region)) i.dialCodeByRegion.insert(region, code);
      }
      for (const auto& row : PhoneNumberFormatter::masks()) {
        const QString region = row.locale.section(QLatin1Char('-'), 1);
        // first() needs a non-empty list, so every mask row must have a count of at least 1.
        if (!i.firstMaskByRegion.contains(region)) i.firstMaskByRegion.insert(region, row.masks.first());
      }
      // insert() overwrites: a repeated dial code would end up with its last row, whereas the
      // region indexes above keep the first.
      for (const auto& [code, locale] : PhoneNumberFormatter::localeMap()) i.localeByDialCode.insert(code, locale);
      for (const auto& [key, name] : PhoneNumberFormatter::countryNameMap()) i.nameByKey.insert(key, name);
      return i;
    }();
    return idx;
  }
};

// Cuts the mask at its first space, taking what stands before it as the country code: "+## ####
// ######" becomes "#### ######". A mask without a space becomes empty, and applyMask then returns
// the bare digits.
QString nationalMask(const QString& mask) {
  QStringList pieces = mask.split(QLatin1Char(' '));
  pieces.removeFirst();
  return pieces.join(QLatin1Char(' '));
}

// What the rules derive from the user's locale, kept until the provider
// announces a change so that building a list does not repeat the lookups.
struct UserCountry {
  QString locale;
  std::optional<QString> region;
  QString dialCode;                 // empty when the region is in no row
  std::optional<QString> mask;      // first mask of the region's row
};

// Epoch 0 means not filled yet. If the provider reported epoch 0, the empty value would be
// returned without a read.
struct UserCountryCache {
  quint64 epoch = 0;
  UserCountry value;
};

// Each thread keeps its own copy, so no lock is taken here. The returned reference points into
// that copy, and a later call on the same thread overwrites it once the epoch has changed; copy
// what must outlive such a call.
const UserCountry& userCountry() {
  thread_local UserCountryCache cache;
  // Taken before the locale is read: if the locale changes in between, the older epoch is stored
  // and the next call reads again.
  const quint64 epoch = UserLocaleProvider::epoch();
  if (cache.epoch == epoch) return cache.value;
  const UserLocaleProvider* provider = UserLocaleProvider::current();
  // Thrown before the cache is written, so the next call tries again.
  if (!provider) throw LocaleError("PhoneNumberFormatter: no user locale is available yet");
  UserCountry c;
  c.locale = provider->sourceLocale();
  c.region = PhoneNumberFormatter::regionOf(c.locale);
  // A locale without a region is cached, not refused: userDialCode throws for it, but sourceLocale
  // can still return it.
  if (c.region) {
    const auto& idx = Indexes::get();
    c.dialCode = idx.dialCodeByRegion.value(*c.region);
    if (!c.locale.isEmpty()) {
      auto it = idx.firstMaskByRegion.constFind(*c.region);
      if (it != idx.firstMaskByRegion.cend()) c.mask = *it;
    }
  }
  cache.value = std::move(c);
  cache.epoch = epoch;
  return cache.value;
}

[[noreturn]] void throwNoRegion(const QString& locale) {
  throw LocaleError(("PhoneNumberFormatter: the locale \"" + locale + "\" names no region").toStdString());
}

const QString& userDialCode() {
  const UserCountry& c = userCountry();
  if (!c.region) throwNoRegion(c.locale);
  return c.dialCode;
}

// An empty locale simply has no mask here, while userDialCode throws for it. A locale such as "en"
// makes both throw.
const std::optional<QString>& userMask() {
  const UserCountry& c = userCountry();
  if (!c.locale.isEmpty() && !c.region) throwNoRegion(c.locale);
  return c.mask;
}

// The first run of `len` consecutive digits in text, if any.
std::optional<QString> firstDigitRun(const QString& text, qsizetype len) {
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Any other character restarts the count. A longer run gives its first `len` digits: "442079"
    // with 3 returns "442" at i = 2.
    run = isAsciiDigit(text[i]) ? run + 1 : 0;
    if (run == len) return text.mid(i - len + 1, len);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> PhoneNumberFormatter::regionOf(const QString& locale) {
  QString dashed = locale;
  dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
  const QStringList parts = dashed.split(QLatin1Char('-'));
  if (parts.size() < 2) return std::nullopt;
  const QString& second = parts[1];
  // Requiring letters keeps a four-digit subtag from being taken for a script.
  const bool isScript = second.size() == 4 && std::all_of(second.begin(), second.end(), [](QChar c) {
                          return c.isLetter();
                        });
  if (isScript && parts.size() > 2) return parts[2];
  return second;
}

QString PhoneNumberFormatter::sourceLocale() { return userCountry().locale; }

// The tests look at the raw text, and their order matters: "00" must come before the single "0",
// or "0044..." would keep a zero behind the added dial code. For dial code 44, "02079460958" and
// "2079460958" both give "+442079460958". For dial code 1, "12125550123" just gains the plus, and
// "2125550123" gives "+12125550123".
QString PhoneNumberFormatter::processNumberForDestination(const QString& number) {
  // None of these depend on the user's country, so they dial even without one.
  if (number.startsWith(kTwc)) return number;
  if (number.size() <= kShortNumberMax) return number;
  if (number.startsWith(kPlus)) return number;
  // "00" is the international prefix: the digits after it already carry a country code.
  if (number.startsWith(QLatin1String("00"))) return kPlus + number.mid(2);

  const QString& dialCode = userDialCode();
  if (number.startsWith(QLatin1Char('0'))) return kPlus + dialCode + number.mid(1);
  // Inside the North American plan a leading 1 is the long-distance prefix, i.e. the country code.
  if (dialCode.startsWith(QLatin1Char('1')) && number.startsWith(QLatin1Char('1'))) return kPlus + number;
  return kPlus + dialCode + number;
}

// Only a plus in first place survives: "+44 (20) 79" gives "+442079", but a space before the plus
// loses it.
QString PhoneNumberFormatter::cleanNumberToDial(const QString& number) {
  const bool plus = number.startsWith(kPlus);
  const QString digits = asciiDigits(number);
  return plus ? kPlus + digits : digits;
}

QString PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(const QString& number) {
  QString bare = number;
  // Removed before the length test: "Ext: 123" has eight characters and would otherwise be given a
  // dial code.
  bare.remove(kExtPrefix);
  return cleanNumberToDial(processNumberForDestination(bare));
}

bool PhoneNumberFormatter::hasEmergencyNumberMatch(const QString& number) {
  static const QStringList kEmergency{QStringLiteral("911"), QStringLiteral("933"), QStringLiteral("988"),
                                      QStringLiteral("999"), QStringLiteral("112")};
  return number.size() == 3 && kEmergency.contains(number);
}

// This method and formatPhoneNumber call each other without looping: this one passes on numbers
// longer than six characters, and that one sends back those shorter than seven. "911" stays as it
// is, "1234" becomes "Ext: 1234".
QString PhoneNumberFormatter::formatStaticPhoneNumber(const QString& number) {
  if (hasEmergencyNumberMatch(number)) return number;
  if (number.size() > kShortNumberMax) return formatPhoneNumber(number);
  return kExtPrefix + number;
}

QString PhoneNumberFormatter::formatPhoneNumber(const QString& number) {
  // Blank text leaves here, or the short-number rule would show it as "Ext: ".
  if (number.trimmed().isEmpty()) return number;
  if (number.size() < 7) return formatStaticPhoneNumber(number.startsWith(kPlus) ? number.mid(1) : number);
  if (number.startsWith(kPlus)) return getFormattedNumberStartingWithPlus(number);
  if (number.startsWith(QLatin1String("00"))) return getFormattedNumberStartingWithPlus(kPlus + number.mid(2));

  // Copied rather than bound by reference, because userDialCode below may refresh the cache that
  // userMask points into.
  const std::optional<QString> mask = userMask();
  if (!mask) return number;
  // The dial code replaces the leading 0 so that the digits fill the whole mask: with 44 and "+##
  // #### ######", "02079460958" is shown as "+44 2079 460958".
  if (number.startsWith(QLatin1Char('0'))) return applyFormatting(*mask, kPlus + userDialCode() + number.mid(1), true);
  // Here the mask loses its country part, so "2079460958" is shown as "2079 460958" under the same
  // mask.
  return applyFormatting(*mask, number, false);
}

// An unknown country code or a country without a mask gives the number back unchanged.
QString PhoneNumberFormatter::getFormattedNumberStartingWithPlus(const QString& number) {
  const auto locale = getLocaleByCountryCode(number);
  if (!locale) return number;
  const auto mask = getMaskFromLocale(*locale);
  if (!mask) return number;
  return applyFormatting(*mask, number, true);
}

QString PhoneNumberFormatter::applyFormatting(const QString& mask, const QString& number, bool international) {
  // Counts each mask character other than the punctuation below, so a digit written into the mask
  // counts as a place too.
  qsizetype slots = 0;
  for (QChar c : mask)
    if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('(') && c != QLatin1Char(')') &&
        c != QLatin1Char('+'))
      ++slots;

  // Digits of the number without its extension ("x89" is not shown).
  const QString body = number.startsWith(kPlus) ? number.mid(1) : number;
  QString digits;
  digits.reserve(body.size());
  for (qsizetype i = 0; i < body.size(); ++i) {
    // An "x" directly before a digit starts an extension. The inner loop stops on its last digit
    // and the outer ++i steps past it; reading then goes on, so "12x34-56" keeps 1256. In "x 89"
    // the digits stay.
    if (body[i] == QLatin1Char('x') && i + 1 < body.size() && isAsciiDigit(body[i + 1])) {
      ++i;
      while (i + 1 < body.size() && isAsciiDigit(body[i + 1])) ++i;
      continue;
    }
    if (isAsciiDigit(body[i])) digits.append(body[i]);
  }

  // This only turns away numbers longer than the mask, which come back as given, extension
  // included. Shorter ones go on to the exact check in applyMask.
  if (slots >= digits.size()) return applyMask(digits, mask, international);
  return number;
}

QString PhoneNumberFormatter::applyMask(const QString& digits, const QString& mask, bool international) {
  const QString used = (international ? mask : nationalMask(mask)).trimmed();
  const QStringList pieces = used.split(QLatin1Char('#'));
  // Splitting at n "#" signs gives n + 1 pieces, so this holds only when each place gets exactly
  // one digit. Otherwise the digits come back ungrouped, with a plus if international.
  if (pieces.size() != digits.size() + 1) return international ? kPlus + digits : digits;
  QString out;
  out.reserve(used.size());
  // Writes the piece before each digit; mask text after the last "#" is not written.
  for (qsizetype i = 0; i < digits.size(); ++i) {
    out.append(pieces[i]);
    out.append(digits[i]);
  }
  return out;
}

std::optional<QString> PhoneNumberFormatter::getInputMaskOnInput(const QString& typed) {
  // An unknown code becomes an empty locale, for which getMaskFromLocale returns none instead of
  // throwing.
  if (typed.startsWith(kPlus)) return getMaskFromLocale(getLocaleByCountryCode(typed).value_or(QString()));
  if (typed.size() >= 7 && typed.size() <= 11) {
    const std::optional<QString> mask = userMask();
    // Only a mask that starts with a plus has a country part for nationalMask to cut off.
    if (mask && mask->startsWith(kPlus)) return nationalMask(*mask);
  }
  return std::nullopt;
}

// A number without an international prefix is credited to the user's own locale, so that path
// throws when there is no provider.
std::optional<QString> PhoneNumberFormatter::getLocale(const QString& number) {
  if (number.startsWith(kPlus)) return getLocaleByCountryCode(number);
  if (number.startsWith(QLatin1String("00"))) return getLocaleByCountryCode(kPlus + number.mid(2));
  return sourceLocale();
}

std::optional<QString> PhoneNumberFormatter::getLocaleByCountryCode(const QString& number) {
  const QString stripped = stripNumericPartFromTextPhoneNumber(number);
  const auto& byCode = Indexes::get().localeByDialCode;
  // Longest first, so that a short code cannot hide a longer one starting with the same digits:
  // "+44 2079" is tried as "442", then "44", then "4".
  for (qsizetype len : {3, 2, 1}) {
    if (const auto run = firstDigitRun(stripped, len)) {
      auto it = byCode.constFind(*run);
      if (it != byCode.cend()) return *it;
    }
  }
  return std::nullopt;
}

// Three outcomes to keep apart: an empty locale or a region without a row gives none, but a locale
// that names no region throws.
std::optional<QString> PhoneNumberFormatter::getMaskFromLocale(const QString& locale) {
  if (locale.isEmpty()) return std::nullopt;
  const auto region = regionOf(locale);
  if (!region) throwNoRegion(locale);
  const auto& byRegion = Indexes::get().firstMaskByRegion;
  auto it = byRegion.constFind(*region);
  if (it == byRegion.cend()) return std::nullopt;
  return *it;
}

QString PhoneNumberFormatter::getCountryNameFromLocale(const QString& localeOrRegion) {
  // Only a dash marks a locale; any other text, such as "GB" or "System Default", is itself the
  // key. What is not found is returned as given.
  const QString key = localeOrRegion.contains(QLatin1Char('-')) ? regionOf(localeOrRegion).value_or(QString())
                                                                 : localeOrRegion;
  if (key.isEmpty()) return localeOrRegion;
  return Indexes::get().nameByKey.value(key, localeOrRegion);
}

// Unlike getMaskFromLocale, this throws for an empty locale too.
std::optional<QString> PhoneNumberFormatter::getCountryCodeFromLocale(const QString& locale) {
  const auto region = regionOf(locale);
  if (!region) throwNoRegion(locale);
  const auto& byRegion = Indexes::get().dialCodeByRegion;
  auto it = byRegion.constFind(*region);
  if (it == byRegion.cend()) return std::nullopt;
  return *it;
}

bool PhoneNumberFormatter::isNumericWithOptionalPlus(const QString& text) {
  const qsizetype start = text.startsWith(kPlus) ? 1 : 0;
  // Refuses both the empty text and a lone plus.
  if (text.size() == start) return false;
  for (qsizetype i = start; i < text.size(); ++i)
    if (!isAsciiDigit(text[i])) return false;
  return true;
}

// Removes only the punctuation listed below; digits and letters stay.
QString PhoneNumberFormatter::stripNumericPartFromTextPhoneNumber(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c != QLatin1Char('+') && c != QLatin1Char(' ') && c != QLatin1Char('(') && c != QLatin1Char(')') &&
        c != QLatin1Char('-'))
      out.append(c);
  return out;
}

const std::vector<PhoneNumberFormatter::MaskEntry>& PhoneNumberFormatter::masks() {
  static const std::vector<MaskEntry> table = [] {
    std::vector<MaskEntry> t;
    t.reserve(tables::kMaskRows.size());
    for (const auto& r : tables::kMaskRows) {
      MaskEntry e{QString::fromUtf8(r.locale), {}};
      // The row's array has three slots whatever it holds, so `count` limits the reading and must
      // not exceed 3.
      for (int i = 0; i < r.count; ++i) e.masks.append(QString::fromUtf8(r.masks[static_cast<std::size_t>(i)]));
      t.push_back(std::move(e));
    }
    return t;
  }();
  return table;
}

// This table and the ones below are converted on first use and keep the row order of the constant
// arrays.
const PhoneNumberFormatter::Table& PhoneNumberFormatter::localeMap() {
  static const Table t = toTable(tables::kLocaleRows);
  return t;
}

const PhoneNumberFormatter::Table& PhoneNumberFormatter::countryCodeMap() {
  static const Table t = toTable(tables::kCountryCodeRows);
  return t;
}

const PhoneNumberFormatter::Table& PhoneNumberFormatter::countryNameMap() {
  static const Table t = toTable(tables::kCountryNameRows);
  return t;
}

const PhoneNumberFormatter::Table& PhoneNumberFormatter::isoCodeMap() {
  static const Table t = toTable(tables::kIsoCodeRows);
  return t;
}

}  // namespace utils
