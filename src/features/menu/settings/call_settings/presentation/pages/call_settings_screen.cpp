/*
 * Builds the fixed frame of the page once and fills it from the bloc's states. User edits become
 * events; the bloc answers with a state, and render compares it with what is on show to rebuild
 * just the device section or the rule sections that differ, and the Save button each time. Number
 * texts also run from the bloc's controllers to the phone fields by signal, so typing needs no
 * rebuild of a field. Listening starts before the load event is added, and destruction begins by
 * closing the bloc.
 */
#include "features/menu/settings/call_settings/presentation/pages/call_settings_screen.h"

#include "components/app_bars.h"
#include "components/scroll_page.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_input.h"
#include "components/text_controller.h"
#include "components/app_phone_number_field.h"
#include "components/app_switch.h"
#include "components/style.h"
#include "resources/settings_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace call_settings {

namespace S = CallSettingsStyle;

namespace {

// The order counts: onChanged in buildDevice reads index 0 as Deskphone and any other index as
// Softphone.
const QList<DropdownItemModel>& deviceItems() {
  static const QList<DropdownItemModel> items = {{QStringLiteral("Deskphone"), QStringLiteral("Deskphone")},
                                                 {QStringLiteral("Softphone"), QStringLiteral("Softphone")}};
  return items;
}

const QList<DropdownItemModel>& typeItems() {
  static const QList<DropdownItemModel> items = {{QStringLiteral("External number"), QStringLiteral("External number")}};
  return items;
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(text, S::caption(), parent);
  // Keeps Qt from reading the text as rich text when it looks like markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The title filling the width, then the switch (always enabled).
QWidget* toggleItem(const QString& title, bool value, std::function<void(bool)> onChanged, const QString& key,
                    QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* t = ui::styledLabel(title, S::toggleTitle(), w);
  t->setTextFormat(Qt::PlainText);
  row->addWidget(t, 1);
  auto* sw = new AppSwitch(value, true, std::move(onChanged), w);
  sw->setObjectName(key);
  row->addWidget(sw);
  return w;
}

}  // namespace

CallSettingsScreen::CallSettingsScreen(CallSettingsPorts blocPorts, CallSettingsScreenPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(new CallSettingsBloc(std::move(blocPorts), this)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("CallSettingsScreen"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("CALL SETTINGS");
  bar.backButtonLabel = QStringLiteral("btnForwardSettingsBack");
  bar.backAction = [this] {
    if (ports_.pop) ports_.pop();
  };
  const ScrollPage frame =
      buildScrollPage(this, bar, S::pageBackground,
                      QMargins(S::sidePadding, S::sectionSpacing, S::sidePadding, S::sectionSpacing), S::sectionSpacing);
  QVBoxLayout* outer = frame.outer;
  QVBoxLayout* col = frame.column;
  QWidget* body = col->parentWidget();
  device_ = new QWidget(body);
  device_->setObjectName(QStringLiteral("deviceSection"));
  // The layout belongs to the section and stays for its lifetime; later rebuilds replace the
  // widgets in it and cast it back to QVBoxLayout.
  new QVBoxLayout(device_);
  device_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(device_);
  auto* divider = new QFrame(body);
  divider->setObjectName(QStringLiteral("divider"));
  divider->setFixedHeight(1);
  fillBackground(divider, S::divider);
  col->addWidget(divider);
  always_ = new QWidget(body);
  always_->setObjectName(QStringLiteral("alwaysSection"));
  new QVBoxLayout(always_);
  always_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(always_);
  busy_ = new QWidget(body);
  busy_->setObjectName(QStringLiteral("ifBusySection"));
  new QVBoxLayout(busy_);
  busy_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(busy_);
  col->addStretch(1);

  auto* bottom = new QWidget(this);
  buttons_ = new QHBoxLayout(bottom);
  buttons_->setContentsMargins(S::sidePadding, S::bottomPadding, S::sidePadding, S::bottomPadding);
  buttons_->setSpacing(S::buttonGap);
  // Two equal stretches centre the buttons; Save goes in at index 1 later, ahead of Cancel.
  buttons_->addStretch(1);
  auto* cancel = AppButton::secondary([this] {
    if (ports_.pop) ports_.pop();
  }, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  buttons_->addWidget(cancel);
  buttons_->addStretch(1);
  outer->addWidget(bottom);

  bloc_->listen(this, [this](const CallSettingsState&) { render(); });
  bloc_->add(OnLoadCallSettingsEvent{});
  // Covers a loaded state that is already there; with InitialState it does nothing.
  render();
}

// The destructor body runs before the members and the child widgets go, so the bloc is closed
// while what its listener uses still exists.
CallSettingsScreen::~CallSettingsScreen() { bloc_->close(); }

void CallSettingsScreen::render() {
  const auto* s = std::get_if<LoadedState>(&bloc_->state());
  if (!s) return;
  if (!shownDevice_ || *shownDevice_ != s->defaultDevice) buildDevice(*s);
  // The rules are built again when what they show changes; the number's text is the
  // field's own while the user types, so the field keeps its focus.
  const RuleKey a{s->hasAlwaysForward, s->alwaysForwardType, s->alwaysForwardLabel, s->formatters, s->code};
  // Typing a digit changes neither key, so both sections stay; picking another country changes the
  // code in both keys, so both are built again.
  if (!shownAlways_ || !(*shownAlways_ == a)) buildRule(true, *s);
  const RuleKey b{s->hasForwardIfBusy, s->ifBusyForwardType, s->ifBusyForwardLabel, s->formatters, s->code};
  if (!shownBusy_ || !(*shownBusy_ == b)) buildRule(false, *s);
  shownAlways_ = a;
  shownBusy_ = b;
  buildSave(*s);
  // The next state the bloc emits carries no message unless another save fails, so the toast is
  // not repeated.
  if (s->errorMessage && ports_.toast) ports_.toast(*s->errorMessage);
}

void CallSettingsScreen::buildDevice(const LoadedState& s) {
  ++deviceBuilds_;
  shownDevice_ = s.defaultDevice;
  // Direct children only: deleting one deletes its own children, so a recursive list would hold
  // pointers already freed.
  qDeleteAll(device_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  auto* l = static_cast<QVBoxLayout*>(device_->layout());
  l->setSpacing(S::captionGap);
  l->addWidget(caption(QStringLiteral("Default device for C2C outbound calls"), device_));
  AppDropdown::Options o;
  o.hint = QStringLiteral("Select");
  o.items = deviceItems();
  // A device that is neither leaves the value empty.
  o.value = s.defaultDevice == EC2CDefaultDevice::eDeskphone   ? QStringLiteral("Deskphone")
            : s.defaultDevice == EC2CDefaultDevice::eSoftphone ? QStringLiteral("Softphone")
                                                                : QString();
  o.onChanged = [this](int i) {
    bloc_->add(OnSelectDefaultDeviceForC2CEvent{i == 0 ? EC2CDefaultDevice::eDeskphone : EC2CDefaultDevice::eSoftphone});
  };
  auto* dd = new AppDropdown(o, device_);
  dd->setObjectName(QStringLiteral("deviceDropdown"));
  l->addWidget(dd);
}

// Fills either rule's section; always picks the values, the controller, the events and the prefix
// of the object names, such as "alwaysSwitch" or "ifBusySwitch".
void CallSettingsScreen::buildRule(bool always, const LoadedState& s) {
  QWidget* section = always ? always_ : busy_;
  qDeleteAll(section->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  auto* l = static_cast<QVBoxLayout*>(section->layout());
  l->setSpacing(S::captionGap);
  const bool on = always ? s.hasAlwaysForward : s.hasForwardIfBusy;
  const EForwardType type = always ? s.alwaysForwardType : s.ifBusyForwardType;
  const QString prefix = always ? QStringLiteral("always") : QStringLiteral("ifBusy");
  l->addWidget(toggleItem(
      always ? QStringLiteral("Always forward") : QStringLiteral("Forward if busy"), on,
      [this, always](bool value) {
        if (always) {
          if (ports_.track) ports_.track(QStringLiteral("Toggle OnAlwaysForwardCall"), Json{{"toggleStatus", value}});
          bloc_->add(OnAlwaysForwardToggleEvent{value});
        } else {
          bloc_->add(OnForwardIfBusyToggleEvent{value});
        }
      },
      prefix + QStringLiteral("Switch"), section));
  l->addSpacing(S::rowSpacing - S::captionGap);
  l->addWidget(caption(QStringLiteral("Forward type"), section));
  AppDropdown::Options o;
  o.hint = QStringLiteral("Select");
  o.items = typeItems();
  o.value = type == EForwardType::eExternalNumber ? QStringLiteral("External number") : QString();
  o.isEnabled = on;
  // The index is ignored because typeItems has a single entry.
  o.onChanged = [this](int) { bloc_->add(OnSelectForwardType{EForwardType::eExternalNumber}); };
  auto* dd = new AppDropdown(o, section);
  dd->setObjectName(prefix + QStringLiteral("TypeDropdown"));
  l->addWidget(dd);
  l->addSpacing(S::rowSpacing - S::captionGap);
  auto* label = caption(always ? s.alwaysForwardLabel : s.ifBusyForwardLabel, section);
  label->setObjectName(prefix + QStringLiteral("Label"));
  l->addWidget(label);
  // Without the external type there is no number to enter, so a placeholder input takes the
  // field's place.
  if (type == EForwardType::eExternalNumber) {
    // The controller belongs to the bloc and outlives this field, which is how a rebuilt field
    // gets the text typed before.
    NumberController& controller = always ? bloc_->alwaysForwardController() : bloc_->ifBusyForwardController();
    AppPhoneNumberField::Options f;
    f.country = s.code;
    f.onCountrySelected = [this](const CountryCodeModel& c) { bloc_->add(OnSelectCountryEvent{c}); };
    f.isEnabled = on;
    f.inputFormatters = s.formatters;
    f.text = controller.text();
    f.onChanged = [this, always](const QString& text) {
      if (always) bloc_->add(OnAlwaysForwardNumberChanged{text});
      else bloc_->add(OnIfBusyForwardNumberChanged{text});
    };
    auto* field = new AppPhoneNumberField(f, section);
    field->setObjectName(prefix + QStringLiteral("Number"));
    // The field is the receiver, so deleting it drops the connection and rebuilds do not pile them
    // up. The signal also brings in text set by the bloc, such as the clearing in save.
    connect(&controller, &NumberController::textChanged, field, &AppPhoneNumberField::setText);
    l->addWidget(field);
  } else {
    BaseInput::Options io;
    io.hint = QStringLiteral("Placeholder");
    auto* input = AppInput::general(on, io);
    input->setParent(section);
    input->setObjectName(prefix + QStringLiteral("Placeholder"));
    l->addWidget(input);
  }
}

void CallSettingsScreen::buildSave(const LoadedState& s) {
  const bool saving = s.savingSettings;
  ButtonAction action;
  if (s.enableSaveButton && !saving) {
    action = [this] {
      // The state is read again at the click: s is a reference that may no longer be valid by
      // then, and a save may have begun since the button was made.
      const auto* now = std::get_if<LoadedState>(&bloc_->state());
      if (!now || now->savingSettings) return;
      if (ports_.track) ports_.track(QStringLiteral("Save OnCallForwardingChanges"), Json::object());
      bloc_->add(OnSaveCallSettingsEvent{});
    };
  }
  AppButton::PrimaryOptions po;
  po.isLoading = saving;
  auto* save = AppButton::primary(action, QStringLiteral("Save"), po);
  save->setObjectName(QStringLiteral("save"));
  if (save_) {
    buttons_->replaceWidget(save_, save);
    // Deleted later because the render may come from this button's own click; hidden until then,
    // as it is out of the layout but would still be painted.
    save_->deleteLater();
    save_->hide();
  } else {
    buttons_->insertWidget(1, save);
  }
  save_ = save;
  // A child added to a parent already on screen stays hidden until it is shown.
  save->show();
}

}  // namespace call_settings
