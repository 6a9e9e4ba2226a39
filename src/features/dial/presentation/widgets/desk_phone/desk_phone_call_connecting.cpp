/*
 * Builds the desk-phone redirect card and the pop-up that offers to save an unknown caller. The
 * card is laid out once in its constructor, and paintEvent() draws the rounded background behind
 * it. The pop-up travels through the ports: showAddNonCRMContactPopUp() hands the modal layer a
 * builder, addNonCRMContactPopUp() makes the dialog, and each button dismisses it before going on
 * to the contact form or the CRM sheet. The handlers and the coroutine keep the address of the
 * DialPorts, so that object must outlive them.
 */
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"

#include "components/app_alert_dialog.h"
#include "components/app_pages.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "components/tween.h"
#include "components/widget_view.h"
#include "core/coro/lifetime.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "utils/phone_number_formatter.h"
#include "widgets/app_avatar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace dial {

namespace {

// Trimming drops the joining space when one part is missing: an empty first name with "Lee" gives
// "Lee". With both empty the result is empty, which the constructor tests to see whether there is
// a name.
QString fullName(const models::Participant& p) { return (p.firstName + QLatin1Char(' ') + p.lastName).trimmed(); }

// Names and numbers are data, and a QLabel left on automatic format would render text that looks
// like markup as rich text.
QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* label = ui::styledLabel(text, style, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

// A 260 px wide filled button of the pop-up.
QPushButton* popupButton(const QString& text, Argb fill, std::function<void()> action, QWidget* parent) {
  auto* b = filledTextButton(text, fill, AppDialText::popupButton(), AppDialStyle::popupButtonRadius,
                             AppDialStyle::popupButtonPadding, std::move(action), parent);
  b->setFixedWidth(AppDialStyle::popupButtonWidth);
  return b;
}

}  // namespace

IconTap* infoButton(std::function<void()> action, QWidget* parent) {
  const int s = AppDialStyle::infoIcon;
  auto* tap = new IconTap(QStringLiteral("assets/images/ic_info32.svg"), QSize(s, s), QSize(s, s), std::nullopt, parent);
  tap->setObjectName(QStringLiteral("infoButton"));
  // The button is also the context object of the connection, so the handler goes away with it. An
  // empty action makes the tap do nothing.
  QObject::connect(tap, &QAbstractButton::clicked, tap, [action = std::move(action)] {
    if (action) action();
  });
  return tap;
}

DeskPhoneCallConnecting::DeskPhoneCallConnecting(const std::vector<models::Participant>& participants, Tween* ring,
                                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("DeskPhoneCallConnecting"));
  if (ring) ring->loop();
  const int m = AppDialStyle::deskCardMargin;
  auto* column = new QVBoxLayout(this);
  // The same margin as in paintEvent(); the two must stay equal for the content to lie inside the
  // painted card.
  column->setContentsMargins(m, m, m, m);
  column->setSpacing(0);
  column->addSpacing(AppDialStyle::deskTopGap);
  auto* strip = ui::styledLabel(QStringLiteral("Redirecting this call to the desk phone..."), AppDialText::deskStrip(), this);
  strip->setObjectName(QStringLiteral("strip"));
  strip->setAlignment(Qt::AlignCenter);
  strip->setFixedHeight(AppDialStyle::deskStripHeight);
  // A child widget does not fill its own background by default; with this set, Qt fills it with
  // the palette's Window colour, which is set just below.
  strip->setAutoFillBackground(true);
  QPalette pal = strip->palette();
  pal.setColor(QPalette::Window, ui::color(AppDialStyle::deskStrip));
  strip->setPalette(pal);
  column->addWidget(strip);
  column->addStretch(1);

  const models::Participant* party = participants.empty() ? nullptr : &participants.front();
  const QString name = party ? fullName(*party) : QString();
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  row->addSpacing(AppDialStyle::deskLeadGap);
  // A participant without a name is passed as null, as if there were none, though the number line
  // further down still shows their number.
  auto* avatarBox = ringedAvatar(party && !name.isEmpty() ? party : nullptr, AppDialStyle::deskAvatar, ring, this);
  row->addWidget(avatarBox);
  row->addSpacing(AppDialStyle::deskAvatarGap);
  row->addWidget(infoButton([] {}, this), 0, Qt::AlignVCenter);
  row->addStretch(1);
  column->addLayout(row);
  column->addSpacing(AppDialStyle::deskAvatarGap);
  auto* nameLabel = plain(name, AppDialText::deskName(), this);
  nameLabel->setObjectName(QStringLiteral("name"));
  column->addWidget(nameLabel);
  auto* number = plain(party ? party->formattedPhoneNumber : QString(), AppDialText::deskNumber(!name.isEmpty()), this);
  number->setObjectName(QStringLiteral("number"));
  column->addWidget(number);
  column->addStretch(1);
}

void DeskPhoneCallConnecting::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int m = AppDialStyle::deskCardMargin;
  QPainterPath card;
  // The card is the widget's area inset on all four sides: with a margin of 10, a widget of 300 by
  // 200 gets a card of 280 by 180.
  card.addRoundedRect(QRectF(rect()).adjusted(m, m, -m, -m), AppDialStyle::deskCardRadius, AppDialStyle::deskCardRadius);
  p.fillPath(card, ui::color(AppDialStyle::deskCard));
}

// Stacks the buttons in one widget that the dialog takes as its single action. The contact form
// and Cancel buttons are there in each case; the CRM one depends on the ports when the pop-up is
// built.
QWidget* addNonCRMContactPopUp(const QString& number, DialPorts& ports, QWidget* parent) {
  DialPorts* pp = &ports;
  auto dismiss = [pp] {
    if (pp->dismissModal) pp->dismissModal();
  };
  auto* buttons = new QWidget;
  buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(buttons);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(AppDialStyle::popupButtonGap);
  column->addWidget(popupButton(QStringLiteral("Add contact in Kestrelio"), AppDialStyle::popupAccent,
                                [pp, dismiss, number] {
                                  // Comes before the check for a form, so the pop-up closes even
                                  // when no form is registered.
                                  dismiss();
                                  if (!pp->contactForm) return;
                                  // The form opens with the number as given if the formatter
                                  // throws; a number it cannot process does not stop the user from
                                  // adding the contact.
                                  QString dialled = number;
                                  try {
                                    dialled = utils::PhoneNumberFormatter::processNumberForDestination(number);
                                  } catch (const std::exception&) {
                                  }
                                  // The coroutine lambda captures nothing and takes the pointer
                                  // and the number as parameters. Parameters are copied into the
                                  // coroutine frame, while captures would be lost with the
                                  // temporary lambda at the first suspension.
                                  core::spawn(
                                      [](DialPorts* ports, QString n) -> QCoro::Task<> {
                                        const auto saved = co_await ports->contactForm->open(n);
                                        // Leaving the form without saving completes with no
                                        // contact, and then no toast appears.
                                        if (saved && ports->toast)
                                          ports->toast(QStringLiteral("Contact created successfully"), QStringLiteral("Ok"));
                                      }(pp, dialled),
                                      "add contact");
                                },
                                buttons),
                    0, Qt::AlignHCenter);
  // Both ports must be set, the company must allow new records and the user must not be
  // restricted; a missing port counts as a no.
  const bool crm = ports.allowNewEntityForUnknownNumber && ports.allowNewEntityForUnknownNumber() &&
                   ports.crmContactsRestricted && !ports.crmContactsRestricted();
  if (crm) {
    QPointer<QWidget> anchor(parent);
    column->addWidget(popupButton(QStringLiteral("Add contact in CRM"), AppDialStyle::popupAccent,
                                  [pp, dismiss, buttons] {
                                    // Read before dismissing, since the buttons belong to the
                                    // pop-up that is being closed and the sheet needs a window to
                                    // open over.
                                    QWidget* context = buttons->window();
                                    dismiss();
                                    showEntityBottomSheet(context, *pp);
                                  },
                                  buttons),
                      0, Qt::AlignHCenter);
  }
  column->addWidget(popupButton(QStringLiteral("Cancel"), AppDialStyle::popupCancel, dismiss, buttons), 0,
                    Qt::AlignHCenter);
  AppAlertDialog::Options o;
  o.message = QStringLiteral("Choose how you want to save this contact");
  o.textStyle = AppDialText::popupMessage();
  o.backgroundColor = AppDialStyle::popupBackground;
  o.actions = {buttons};
  // Closing the dialog takes the same path as Cancel, so the modal layer is told in both cases.
  o.onClose = dismiss;
  auto* dialog = new AppAlertDialog(o, parent);
  dialog->setObjectName(QStringLiteral("AddNonCRMContactPopUp"));
  return dialog;
}

// Does nothing without a modal layer. The number is copied into the builder, because the dialog is
// made only when the builder is called with its parent.
void showAddNonCRMContactPopUp(QWidget*, const QString& number, DialPorts& ports) {
  if (!ports.showModal) return;
  DialPorts* pp = &ports;
  ports.showModal(ui::viewOf([pp, number](QWidget* parent) { return addNonCRMContactPopUp(number, *pp, parent); }));
}

void showEntityBottomSheet(QWidget* context, DialPorts& ports) {
  if (!context || !ports.crmSheet) return;
  // Created without a parent and then handed to the bottom sheet. The height is a whole-number
  // half: a window 801 high gives 400.
  QWidget* content = ports.crmSheet->content(nullptr);
  AppPages::openBottomSheet(content, context, QStringLiteral("Add contact in CRM").toUpper(), context->window()->height() / 2);
}

}  // namespace dial
