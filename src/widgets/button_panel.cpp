/*
 * Lays out two small buttons in a centred row on a filled band and connects them to the owner's
 * callbacks. The buttons belong to the panel, so the accessors return pointers valid for as long
 * as it lives.
 */
#include "widgets/button_panel.h"

#include "components/app_button.h"
#include "components/style.h"
#include "resources/add_to_call_style.h"

#include <QHBoxLayout>

ButtonPanel::ButtonPanel(std::function<void()> onApply, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ButtonPanel"));
  // A plain child widget does not paint its palette's window colour unless this is on.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, AddToCallStyle::buttonPanelTop, 0, AddToCallStyle::buttonPanelBottom);
  row->setSpacing(AddToCallStyle::buttonPanelGap);
  // Equal stretches at both ends of the row keep the pair centred at different widths.
  row->addStretch(1);
  // A missing action leaves its button inactive.
  apply_ = AppButton::primary(onApply ? ButtonAction([onApply] { onApply(); }) : ButtonAction(), QStringLiteral("Apply"),
                              AppButton::PrimaryOptions{AppColors::purpleLight, false, QStringLiteral("Apply"), ButtonSize::small});
  cancel_ = AppButton::secondary(onCancel ? ButtonAction([onCancel] { onCancel(); }) : ButtonAction(), QStringLiteral("Cancel"),
                                 AppButton::SecondaryOptions{.semanticsLabel = QStringLiteral("Cancel"), .size = ButtonSize::small});
  for (AppButton* b : {apply_, cancel_}) {
    b->setParent(this);
    row->addWidget(b);
  }
  row->addStretch(1);
}
