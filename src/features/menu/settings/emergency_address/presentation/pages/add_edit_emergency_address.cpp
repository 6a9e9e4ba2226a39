/*
 * Shows the form for adding or editing an emergency address, checks it and sends it to the bloc.
 * The texts are mirrored both ways: the bloc's signal fills the controllers, and typing writes
 * back into the bloc's FormTexts. The fixed inputs are built once, while the phone, state and
 * country sections are layouts that get cleared and filled again. Error texts are kept by field
 * label apart from the labels that show them, so they survive such a rebuild.
 */
#include "features/menu/settings/emergency_address/presentation/pages/add_edit_emergency_address.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_input.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/menu/settings/emergency_address/presentation/widgets/form_tile_title.h"
#include "resources/settings_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace emergency {

namespace S = EmergencyStyle;

namespace {


// Each of these serves as the visible label, the object name of the input and the key of its error
// message. They must stay distinct, and showMessage must get the same constant that the label was
// created with.
const QString kTitle = QStringLiteral("Address Title");
const QString kPhone = QStringLiteral("Select Phone Number");
const QString kAddress1 = QStringLiteral("Address Line 1");
const QString kCity = QStringLiteral("City");
const QString kState = QStringLiteral("State");
const QString kCountry = QStringLiteral("Country");
const QString kZip = QStringLiteral("Zip-Code / Plus 4");

}  // namespace

AddEditEmergencyAddress::AddEditEmergencyAddress(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("AddEditEmergencyAddress"));
  KAppBar::Options bar;
  bar.title = kPageTitle;
  bar.centreTitle = true;
  bar.backAction = [this] {
    // The load makes the bloc drop the address being added or edited, so leaving the form also
    // ends that operation.
    if (bloc_) bloc_->add(LoadEmergencyAddressesEvent{});
    if (ports_.pop) ports_.pop();
  };
  QVBoxLayout* col = buildScrollPage(this, bar, S::pageBackground,
                                     QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::fieldGap)
                         .column;
  // Set before any field is built, because the titles, inputs and message labels below take it as
  // their parent.
  body_ = col->parentWidget();
  // The form's texts live in the holder, which fills them when the form opens.
  const auto pull = [this] {
    if (!bloc_) return;
    // A reference to the bloc's own texts, not a copy. A textChanged raised by setText writes the
    // value just read back into the same field.
    const FormTexts& f = bloc_->form();
    title_.setText(f.title);
    address1_.setText(f.address1);
    address2_.setText(f.address2);
    city_.setText(f.city);
    postalCode_.setText(f.postalCode);
  };
  // The bloc sends formTextsChanged before it opens the route, so a page built afterwards has
  // missed it and must read the texts once itself.
  pull();
  if (bloc_) connect(bloc_, &EmergencyAddressBloc::formTextsChanged, this, pull);
  const auto push = [this](QString FormTexts::*field) {
    // The member pointer is captured by value, since this handler lives on after the outer call
    // has returned. One helper thus serves the five texts.
    return [this, field](const QString& t) {
      if (bloc_) bloc_->form().*field = t;
    };
  };
  connect(&title_, &TextController::textChanged, this, push(&FormTexts::title));
  connect(&address1_, &TextController::textChanged, this, push(&FormTexts::address1));
  connect(&address2_, &TextController::textChanged, this, push(&FormTexts::address2));
  connect(&city_, &TextController::textChanged, this, push(&FormTexts::city));
  connect(&postalCode_, &TextController::textChanged, this, push(&FormTexts::postalCode));

  const auto field = [this, col](const QString& label, bool required, TextController* c, const QString& hint) {
    col->addWidget(new FormTileTitle(label, required, body_));
    BaseInput::Options o;
    o.controller = c;
    o.hint = hint;
    auto* input = AppInput::general(true, o);
    input->setParent(body_);
    input->setObjectName(label);
    col->addWidget(input);
    // Only required fields get a message label; it stays hidden until a check fails.
    if (required) col->addWidget(messageLabel(label));
    return input;
  };
  field(kTitle, true, &title_, QStringLiteral("Enter title"));
  phone_ = new QVBoxLayout;
  phone_->setSpacing(S::fieldGap);
  // The empty layout marks the section's place in the column, so a later renderPhone fills it
  // there and not at the end.
  col->addLayout(phone_);
  renderPhone();
  col->addSpacing(S::sectionGap);
  col->addWidget(ui::styledLabel(QStringLiteral("Enter Address"), S::heading(), body_));
  field(kAddress1, true, &address1_, QStringLiteral("Apartment / Floor / House Number / Street"));
  field(QStringLiteral("Address Line 2"), false, &address2_, QStringLiteral("Address Line 2"));
  field(kCity, true, &city_, QStringLiteral("City"));
  state_ = new QVBoxLayout;
  country_ = new QVBoxLayout;
  // Filled by renderDropdowns, and only while the bloc is in its form state.
  for (QVBoxLayout* l : {state_, country_}) {
    l->setSpacing(S::fieldGap);
    col->addLayout(l);
  }
  auto* zip = field(kZip, true, &postalCode_, QStringLiteral("Zip-Code / Plus 4"));
  // A hint for on-screen keyboards, not a check: other characters, such as the "-" in
  // "12345-6789", can still be in the text.
  if (auto* line = qobject_cast<QLineEdit*>(zip->field())) line->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(S::buttonGap);
  buttons->addStretch(1);
  auto* saveButton = AppButton::primary([this] { save(); }, QStringLiteral("Save"), {.size = ButtonSize::small});
  saveButton->setObjectName(QStringLiteral("save"));
  auto* discardButton = AppButton::secondary([this] { discard(); }, QStringLiteral("Discard"), {.size = ButtonSize::small});
  discardButton->setObjectName(QStringLiteral("discard"));
  buttons->addWidget(saveButton);
  buttons->addWidget(discardButton);
  buttons->addStretch(1);
  col->addSpacing(S::sectionGap);
  col->addLayout(buttons);
  col->addStretch(1);
  // Every state redraws the two dropdowns, so a choice appears once the bloc has emitted it. The
  // direct call after this covers the state that is already current.
  if (bloc_) bloc_->listen(this, [this](const EmergencyAddressState&) { renderDropdowns(); });
  renderDropdowns();
}

QLabel* AddEditEmergencyAddress::messageLabel(const QString& field) {
  auto* l = ui::styledLabel(QString(), S::error(), body_);
  l->setObjectName(field + QStringLiteral(":message"));
  l->hide();
  // Replaces an earlier entry for the field, so showMessage reaches the label of the latest
  // rebuild.
  messageLabels_[field] = l;
  return l;
}

// An empty message means the field is in order and removes its entry, so an empty messages_ means
// that the whole form passed. The text is kept even when no label exists at the moment.
void AddEditEmergencyAddress::showMessage(const QString& field, const QString& message) {
  if (message.isEmpty()) {
    messages_.remove(field);
  } else {
    messages_[field] = message;
  }
  if (QLabel* l = messageLabels_.value(field)) {
    l->setText(message);
    l->setVisible(!message.isEmpty());
  }
}

QMap<QString, QString> AddEditEmergencyAddress::messages() const { return messages_; }

void AddEditEmergencyAddress::renderPhone() {
  ui::clearLayout(phone_);
  // The label went with the cleared layout; its entry must go too, or showMessage would use a
  // label that is no longer shown.
  messageLabels_.remove(kPhone);
  // A user without numbers sees no phone section at all. save skips the phone check under the same
  // condition, as that message could not be resolved.
  if (!bloc_ || bloc_->allPhoneNumbers().empty()) return;
  phone_->addWidget(new FormTileTitle(kPhone, true, body_));
  AppDropdown::Options o;
  o.hint = QStringLiteral("Phone number");
  const auto& numbers = bloc_->availablePhoneNumbers();
  for (const auto& n : numbers) o.items.append({n.number, n.number});
  if (bloc_->selectedPhoneNumber()) o.value = bloc_->selectedPhoneNumber()->number;
  o.disabledItemColor = S::disabledNumber;
  // Numbers that may not be chosen stay in the list but are marked by their index, so the
  // positions still match availablePhoneNumbers.
  for (qsizetype i = 0; i < o.items.size(); ++i)
    if (!selectable(o.items[i].label)) o.disabledItems.append(int(i));
  o.onChanged = [this](int i) {
    // The index was made for the list as it was when the dropdown was built, so it is checked
    // against the current one.
    if (!bloc_ || i < 0 || i >= int(bloc_->availablePhoneNumbers().size())) return;
    const auth::PhoneNumber n = bloc_->availablePhoneNumbers()[size_t(i)];
    if (!selectable(n.number)) return;
    bloc_->setSelectedPhoneNumber(n);
    // Rebuilds the section to show the new number. A phone message from an earlier save is shown
    // again and goes away only at the next save.
    renderPhone();
  };
  auto* dd = new AppDropdown(o, body_);
  dd->setObjectName(kPhone);
  phone_->addWidget(dd);
  phone_->addWidget(messageLabel(kPhone));
  if (messages_.contains(kPhone)) showMessage(kPhone, messages_.value(kPhone));
}

// In a state other than the form's, for instance while the list loads, both sections are left
// empty.
void AddEditEmergencyAddress::renderDropdowns() {
  ui::clearLayout(state_);
  ui::clearLayout(country_);
  messageLabels_.remove(kState);
  messageLabels_.remove(kCountry);
  // Points into the bloc's current state, so it is used only within this call; the callbacks below
  // read the bloc afresh.
  const auto* form = bloc_ ? std::get_if<AddEditEmergencyAddressState>(&bloc_->state()) : nullptr;
  if (!form) return;
  const auto dropdown = [this](QVBoxLayout* into, const QString& label, const QList<DropdownItemModel>& items,
                               const QString& value, std::function<void(int)> changed) {
    into->addWidget(new FormTileTitle(label, true, body_));
    AppDropdown::Options o;
    o.hint = label;
    o.items = items;
    o.value = value;
    o.onChanged = std::move(changed);
    auto* dd = new AppDropdown(o, body_);
    dd->setObjectName(label);
    into->addWidget(dd);
    into->addWidget(messageLabel(label));
    // Puts the message of the last check back onto the new label, as the old one was dropped with
    // the layout.
    if (messages_.contains(label)) showMessage(label, messages_.value(label));
  };
  QList<DropdownItemModel> states;
  for (const StateEntry& s : bloc_->states()) states.append({s.name, s.isoCode});
  // The name is both the item's text and the current value, while the callback works by position
  // in the bloc's list. The pick is not stored here: it goes to the bloc, whose next state redraws
  // the dropdown.
  dropdown(state_, kState, states, form->selectedState ? form->selectedState->name : QString(), [this](int i) {
    if (bloc_ && i >= 0 && i < bloc_->states().size()) bloc_->add(SelectStateEvent{bloc_->states()[i]});
  });
  QList<DropdownItemModel> countries;
  for (const CountryEntry& c : bloc_->countries()) countries.append({c.name, c.isoCode});
  dropdown(country_, kCountry, countries, form->selectedCountry ? form->selectedCountry->name : QString(), [this](int i) {
    if (bloc_ && i >= 0 && i < bloc_->countries().size()) bloc_->add(SelectCountryEvent{bloc_->countries()[i]});
  });
}

void AddEditEmergencyAddress::save() {
  if (!bloc_) return;
  const auto* form = std::get_if<AddEditEmergencyAddressState>(&bloc_->state());
  // Outside the form state both choices count as missing, so the check fails with their messages
  // and nothing is sent.
  const std::optional<CountryEntry> country = form ? form->selectedCountry : std::nullopt;
  const std::optional<StateEntry> state = form ? form->selectedState : std::nullopt;
  // Empty is a text of length zero: blanks pass.
  showMessage(kTitle, title_.text().isEmpty() ? QStringLiteral("Address title is mandatory") : QString());
  if (!bloc_->allPhoneNumbers().empty())
    showMessage(kPhone, bloc_->selectedPhoneNumber() ? QString() : QStringLiteral("Phone number is mandatory"));
  showMessage(kAddress1, address1_.text().isEmpty() ? QStringLiteral("Address 1 is mandatory") : QString());
  showMessage(kCity, city_.text().isEmpty() ? QStringLiteral("City is mandatory") : QString());
  showMessage(kState, state ? QString() : QStringLiteral("State is mandatory"));
  showMessage(kCountry, country ? QString() : QStringLiteral("Country is mandatory"));
  showMessage(kZip, postalCode_.text().isEmpty() ? QStringLiteral("Zip-Code is mandatory") : QString());
  // Tested only after all the fields were checked, so the user sees every problem at once and not
  // one per attempt.
  if (!messages_.isEmpty()) return;
  if (ports_.track) ports_.track(QStringLiteral("Save AddressDetails"));
  // State and country go out as codes, "CA" rather than "California"; without a chosen number the
  // E911 text is empty. The page does not close itself: the bloc closes it after a success, and a
  // failure leaves the input standing.
  bloc_->add(SaveEmergencyAddressEvent{title_.text(), address1_.text(), address2_.text(), city_.text(),
                                       state ? state->isoCode : QString(), country ? country->isoCode : QString(),
                                       postalCode_.text(),
                                       bloc_->selectedPhoneNumber() ? bloc_->selectedPhoneNumber()->number : QString()});
}

// Leaves like the back button, but reports the action first. The reload makes the bloc forget the
// address being added or edited.
void AddEditEmergencyAddress::discard() {
  if (ports_.track) ports_.track(QStringLiteral("Discard AddressDetails"));
  if (bloc_) bloc_->add(LoadEmergencyAddressesEvent{});
  if (ports_.pop) ports_.pop();
}

void AddEditEmergencyAddress::mousePressEvent(QMouseEvent* e) {
  // A tap outside the fields takes the keyboard focus away.
  if (QWidget* f = focusWidget()) f->clearFocus();
  QWidget::mousePressEvent(e);
}

}  // namespace emergency
