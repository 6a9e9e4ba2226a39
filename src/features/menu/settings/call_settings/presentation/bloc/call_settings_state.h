/*
 * The bloc takes the events and answers with a CallSettingsState, of which the page draws only
 * LoadedState. That state carries the whole working copy except the number texts, which live in
 * the bloc's controllers.
 */
#pragma once
// The states and events of the CALL SETTINGS page.

#include "entities/forwarding_enums.h"
#include "models/country_code_model.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace call_settings {

using entities::EC2CDefaultDevice;
using entities::EForwardType;

inline const QString kForwardToLabel = QStringLiteral("Forward to");
inline const QString kExternalNumberLabel = QStringLiteral("External phone number");
inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");

inline bool sameCountry(const CountryCodeModel& a, const CountryCodeModel& b) {
  return a.name == b.name && a.dialCode == b.dialCode && a.code == b.code;
}

struct InitialState {
  bool operator==(const InitialState&) const = default;
};

struct LoadedState {
  EC2CDefaultDevice defaultDevice = EC2CDefaultDevice::eSoftphone;
  bool hasAlwaysForward = false;
  bool hasForwardIfBusy = false;
  EForwardType alwaysForwardType = EForwardType::eNone;
  EForwardType ifBusyForwardType = EForwardType::eNone;
  QString alwaysForwardLabel = kForwardToLabel;
  QString ifBusyForwardLabel = kForwardToLabel;
  // The masks of the number inputs: none, or the one of `code` ("#" one digit, every
  // other character fixed, completed eagerly).
  QStringList formatters;
  // Shared by both rules; it belongs with the mask in formatters.
  CountryCodeModel code;
  bool savingSettings = false;
  // True only when the rule that is on, if there is one, has its external number.
  bool enableSaveButton = false;
  // Set in the one state that ends a failed save; the page shows it once.
  std::optional<QString> errorMessage;

  // Written out because the country is compared through sameCountry. A field added to the state
  // must be added here as well, or a change in it alone would compare as equal.
  bool operator==(const LoadedState& o) const {
    return defaultDevice == o.defaultDevice && hasAlwaysForward == o.hasAlwaysForward &&
           hasForwardIfBusy == o.hasForwardIfBusy && alwaysForwardType == o.alwaysForwardType &&
           ifBusyForwardType == o.ifBusyForwardType && alwaysForwardLabel == o.alwaysForwardLabel &&
           ifBusyForwardLabel == o.ifBusyForwardLabel && formatters == o.formatters && sameCountry(code, o.code) &&
           savingSettings == o.savingSettings && enableSaveButton == o.enableSaveButton &&
           errorMessage == o.errorMessage;
  }
};

using CallSettingsState = std::variant<InitialState, LoadedState>;

struct OnLoadCallSettingsEvent {};
struct OnSelectDefaultDeviceForC2CEvent {
  EC2CDefaultDevice defaultDevice;
};
struct OnAlwaysForwardToggleEvent {
  bool hasAlwaysForward;
};
struct OnForwardIfBusyToggleEvent {
  bool hasForwardIfBusy;
};
// Names no rule: the one that is on takes the type, and with both off nothing is changed.
struct OnSelectForwardType {
  EForwardType forwardType;
};
// Changes the country and the mask for both rules.
struct OnSelectCountryEvent {
  CountryCodeModel code;
};
struct OnAlwaysForwardNumberChanged {
  QString value;
};
struct OnIfBusyForwardNumberChanged {
  QString value;
};
struct OnSaveCallSettingsEvent {};

}  // namespace call_settings
