#pragma once
// Where the phone-number rules get the user's locale from. The session's state
// holder installs a provider; the rules never read the process locale themselves.
//
// A provider announces every change of its answer with notifyChanged(), so the
// rules can keep what they derived from the last answer (region, dial code, mask)
// until the next change instead of asking again for every number on a list.

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

namespace utils {

// Raised when there is no user's locale (no session yet) or the locale has no
// region, so a number that needs the user's country cannot be dialled or shown.
class LocaleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UserLocaleProvider {
 public:
  virtual ~UserLocaleProvider();

  // The locale by which the user's numbers are dialled and shown ("en-GB").
  virtual QString sourceLocale() const = 0;

  // The provider in force, or nullptr while no session provides one.
  static const UserLocaleProvider* current();
  static void setCurrent(const UserLocaleProvider* provider);

  // Grows whenever the provider in force or its answer may have changed.
  static quint64 epoch();

 protected:
  // Call after every change that can alter sourceLocale().
  static void notifyChanged();
};

// Installs a provider for the lifetime of this object and restores the previous
// one afterwards.
class ScopedUserLocaleProvider {
 public:
  explicit ScopedUserLocaleProvider(const UserLocaleProvider& provider);
  ~ScopedUserLocaleProvider();
  ScopedUserLocaleProvider(const ScopedUserLocaleProvider&) = delete;
  ScopedUserLocaleProvider& operator=(const ScopedUserLocaleProvider&) = delete;

 private:
  const UserLocaleProvider* previous_;
};

// A locale given outright (tests, tools, a second window that knows its user's locale).
class FixedUserLocale : public UserLocaleProvider {
 public:
  explicit FixedUserLocale(QString locale = {}) : locale_(std::move(locale)) {}
  QString sourceLocale() const override { return locale_; }
  void setLocale(const QString& locale);

 private:
  QString locale_;
};

// The session's rule for the user's locale: the user's own setting, else the
// company's locale, else the operating system's. `userLocale` absent means no
// user settings or no locale in them; "System Default" means the system's.
QString resolveSourceLocale(const std::optional<QString>& userLocale, const std::optional<QString>& companyLocale,
                            const QString& systemLocaleName);

// The system locale name as the rules want it: "en_GB" becomes "en-GB".
QString currentSystemLocaleName();

// Holds what the signed-in session knows (user and company locale settings and
// the system's locale name) and answers by resolveSourceLocale. The session's
// state holder feeds it; a desktop locale change is passed in through
// setSystemLocaleName.
class SessionLocaleProvider : public UserLocaleProvider {
 public:
  explicit SessionLocaleProvider(QString systemLocaleName = currentSystemLocaleName());

  QString sourceLocale() const override { return resolved_; }

  void setUserLocale(const std::optional<QString>& locale);
  void setCompanyLocale(const std::optional<QString>& locale);
  void setSystemLocaleName(const QString& name);

 private:
  void update();

  std::optional<QString> user_;
  std::optional<QString> company_;
  QString system_;
  QString resolved_;
};

}  // namespace utils
