#pragma once
// The working copy behind the CALL SETTINGS page: the click-to-call device and the two
// forwarding rules, read from the stored user when the page opens, saved in one request,
// and the user the server gives back handed to the user holder, which stores it.
// At most one rule forwards: switching one on switches the other off.

#include "core/bloc/bloc.h"
#include "entities/auth/user_settings.h"
#include "features/menu/settings/call_settings/data/call_settings_service.h"
#include "features/menu/settings/call_settings/presentation/bloc/call_settings_state.h"

#include <QObject>
#include <functional>
#include <memory>

namespace call_settings {

// The text of one number input; the page keeps its field in step with it.
class NumberController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const QString& text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged(text_);
  }
 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};

struct CallSettingsPorts {
  // The stored user's settings, read afresh; none without a stored user.
  std::function<std::optional<auth::UserSettings>()> userSettings;
  // The user's locale, else the company's, else the system's ("en-GB").
  std::function<QString()> sourceLocale;
  // Hands the saved user to the user holder (which stores and publishes it).
  std::function<void(const graphql::User&)> updateUser;
  // Closes the page after a successful save.
  std::function<void()> pop;
  std::shared_ptr<CallSettingsService> service;
};

class CallSettingsBloc : public core::bloc::Bloc<CallSettingsState> {
  Q_OBJECT
 public:
  explicit CallSettingsBloc(CallSettingsPorts ports, QObject* parent = nullptr);

  const CallSettingsPorts& ports() const { return ports_; }
  NumberController& alwaysForwardController() { return alwaysForwardController_; }
  NumberController& ifBusyForwardController() { return ifBusyForwardController_; }
  const CountryCodeModel& forwardCountry() const { return forwardCountry_; }

  // The mask of a country's numbers: "+", the dial code, a blank and the local groups
  // of its region's first mask; "+<dial> ##########" when the region has none.
  static QString patternFor(const CountryCodeModel& country);
  // The country of a locale tag ("en-GB"): the region's name and dial code (digits).
  static CountryCodeModel countryOfLocale(const QString& locale);

 private:
  void load();
  void setFormatters(const CountryCodeModel& country);
  // A rule switched on forwards to an external number that is not empty.
  bool rulesComplete() const;
  void emitLoaded(bool enableSave, bool saving = false, std::optional<QString> error = std::nullopt);
  QCoro::Task<> save();

  CallSettingsPorts ports_;
  EC2CDefaultDevice defaultDevice_ = EC2CDefaultDevice::eSoftphone;
  std::optional<EC2CDefaultDevice> pickedDevice_;
  bool hasAlwaysForward_ = false;
  bool hasForwardIfBusy_ = false;
  EForwardType alwaysForwardType_ = EForwardType::eNone;
  EForwardType ifBusyForwardType_ = EForwardType::eNone;
  QString alwaysForwardLabel_ = kForwardToLabel;
  QString ifBusyForwardLabel_ = kForwardToLabel;
  CountryCodeModel forwardCountry_{QStringLiteral("USA"), QStringLiteral("+1"), QStringLiteral("US")};
  NumberController alwaysForwardController_;
  NumberController ifBusyForwardController_;
  QStringList formatters_;
};

}  // namespace call_settings
