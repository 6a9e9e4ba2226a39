/*
 * Builds the contact form's input widgets and the card behind its dialogs. The text and phone
 * inputs share one layout, a label above a field, and pass the caller's callbacks on to that
 * field. The private/shared choice works with the numbers 1 and 2, both when it is set and when it
 * reports a click. None of the inputs stores the form's values in members of its own.
 */
#include "features/contacts/presentation/widgets/contact_form_inputs.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "components/app_input.h"
#include "components/app_phone_number_field.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "resources/contact_form_style.h"

namespace non_crm_contact {

namespace S = ContactFormStyle;

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  QLabel* l = ui::styledLabel(text, S::label(), parent);
  // Plain text keeps Qt from reading markup in a label, so label() also returns what is displayed.
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(QStringLiteral("label"));
  return l;
}

QVBoxLayout* column(QWidget* w) {
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::labelGap);
  return col;
}

}  // namespace

TextFieldInputWidget::TextFieldInputWidget(const QString& label, TextController* controller,
                                           std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("TextFieldInputWidget"));
  QVBoxLayout* col = column(this);
  label_ = fieldLabel(label, this);
  col->addWidget(label_);
  BaseInput::Options o;
  o.controller = controller;
  o.onChanged = std::move(onChanged);
  input_ = AppInput::general(true, o);
  input_->setParent(this);
  col->addWidget(input_);
}

QString TextFieldInputWidget::label() const { return label_->text(); }

// The options are taken by value so that the callbacks can be moved on into the field's own
// options.
PhoneInputWidget::PhoneInputWidget(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PhoneInputWidget"));
  QVBoxLayout* col = column(this);
  label_ = fieldLabel(options.label, this);
  col->addWidget(label_);
  AppPhoneNumberField::Options f;
  f.country = options.country;
  f.onCountrySelected = std::move(options.onCountrySelected);
  f.menuWidth = S::phoneMenuWidth;
  f.isEnabled = true;
  f.inputFormatters = options.inputFormatters;
  f.onChanged = std::move(options.onChanged);
  f.text = options.text;
  field_ = new AppPhoneNumberField(f, this);
  col->addWidget(field_);
}

QString PhoneInputWidget::label() const { return label_->text(); }

RadioButtonsWidget::RadioButtonsWidget(bool sharedContactSetting, int selectedValue, bool privateLocked,
                                       std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("RadioButtonsWidget"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::radioGap);
  // Without sharing there is nothing to choose: both radio pointers stay null, the callback is
  // dropped and selectedValue is ignored.
  if (!sharedContactSetting) {
    only_ = ui::styledLabel(QStringLiteral("Private Contact"), S::radio(), this);
    only_->setObjectName(QStringLiteral("privateContactText"));
    col->addWidget(only_);
    return;
  }
  auto* group = new QButtonGroup(this);
  private_ = new QRadioButton(QStringLiteral("Private"), this);
  private_->setObjectName(QStringLiteral("privateRadio"));
  shared_ = new QRadioButton(QStringLiteral("Share with organisation"), this);
  shared_->setObjectName(QStringLiteral("sharedRadio"));
  // These ids are the values passed to onChanged and compared in setSelected(), so all three
  // places must agree.
  group->addButton(private_, 1);
  group->addButton(shared_, 2);
  for (QRadioButton* r : {private_, shared_}) {
    r->setFont(ui::font(S::radio()));
    col->addWidget(r);
  }
  // An opened shared contact cannot be made private.
  private_->setEnabled(!privateLocked);
  setSelected(selectedValue);
  // idClicked fires on user clicks and not on setChecked(), so setSelected() never calls back into
  // the form.
  connect(group, &QButtonGroup::idClicked, this, [onChanged = std::move(onChanged)](int id) {
    if (onChanged) onChanged(id);
  });
}

// Does nothing in the text-only form, where both pointers are null. In an exclusive group the
// checked button ignores setChecked(false): going from 1 to 2, the first line has no effect and
// checking the second button clears the first. A value other than 1 or 2 therefore keeps the
// current choice.
void RadioButtonsWidget::setSelected(int value) {
  if (private_) private_->setChecked(value == 1);
  if (shared_) shared_->setChecked(value == 2);
}

FormDialogCard::FormDialogCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("formDialog"));
  // Only the width is fixed; the height follows the content.
  setFixedWidth(S::dialogWidth);
}

void FormDialogCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a pen the card has no outline, and the brush alone fills the shape.
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(S::dialogGround));
  p.drawRoundedRect(rect(), S::dialogRadius, S::dialogRadius);
}

}  // namespace non_crm_contact
