#pragma once
// The CALL SETTINGS page: the click-to-call device, "Always forward" and "Forward if
// busy" with their forwarding type and number, and Save and Cancel. It renders the
// states of its own CallSettingsBloc, made with the page and closed with it.

#include "core/json.h"
#include "features/menu/settings/call_settings/presentation/bloc/call_settings_bloc.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;
class AppButton;
class AppPhoneNumberField;

namespace call_settings {

struct CallSettingsScreenPorts {
  std::function<void(const QString& event, const Json& properties)> track;
  // Closes the page without saving (Cancel, back).
  std::function<void()> pop;
  // The window's message bar.
  std::function<void(const QString& message)> toast;
};

class CallSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  CallSettingsScreen(CallSettingsPorts blocPorts, CallSettingsScreenPorts ports, QWidget* parent = nullptr);
  ~CallSettingsScreen() override;

  CallSettingsBloc& bloc() { return *bloc_; }
  AppButton* saveButton() const { return save_; }
  // How many times the device section was built (it follows only the device).
  int deviceBuilds() const { return deviceBuilds_; }

 private:
  struct RuleKey {
    bool has = false;
    EForwardType type = EForwardType::eNone;
    QString label;
    QStringList formatters;
    CountryCodeModel code;
    bool operator==(const RuleKey& o) const {
      return has == o.has && type == o.type && label == o.label && formatters == o.formatters && sameCountry(code, o.code);
    }
  };
  void render();
  void buildDevice(const LoadedState& s);
  void buildRule(bool always, const LoadedState& s);
  void buildSave(const LoadedState& s);

  CallSettingsBloc* bloc_;
  CallSettingsScreenPorts ports_;
  QWidget* device_ = nullptr;
  QWidget* always_ = nullptr;
  QWidget* busy_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  AppButton* save_ = nullptr;
  std::optional<EC2CDefaultDevice> shownDevice_;
  std::optional<RuleKey> shownAlways_, shownBusy_;
  int deviceBuilds_ = 0;
};

}  // namespace call_settings
