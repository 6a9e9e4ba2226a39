/*
 * Builds the two call cards as Qt widgets and turns taps on their buttons into calls, messages and
 * contact selection. Each constructor works out its texts once from the call, lays them out
 * through cardRow, and keeps a copy of the call and the ports for later taps. A tap passes an
 * enabled check and a tap guard before it reaches a port, and both call buttons end in
 * startCallBack. The widgets do not follow later changes of the call; a changed call needs new
 * widgets.
 */
#include "features/call_details/presentation/widgets/call_cards.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "entities/contact.h"
#include "features/call_details/presentation/widgets/call_card_texts.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "loggers/app_logger.h"
#include "resources/call_details_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/app_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

namespace {

const QString kCallIcon = QStringLiteral("assets/images/ic_call32.svg");
const QString kSmsIcon = QStringLiteral("assets/images/ic_message32.svg");
const QString kContactIcon = QStringLiteral("assets/images/contacts.svg");
const QString kQueuesIcon = QStringLiteral("assets/images/queues.svg");
const QString kPageSource = QStringLiteral("callDetails");

// Plain text keeps a name such as "<b>Ann</b>" literal, where a label left to detect the format
// could render it as markup.
QLabel* plain(const QString& text, const AppTextStyle& style, QWidget* parent) {
  QLabel* l = ui::styledLabel(text, style, parent);
  l->setTextFormat(Qt::PlainText);  // names and numbers come from the network
  return l;
}

// The button shows just an icon, so the accessible name is its one readable label. It starts
// enabled and in the active ink; callers that need another look set the tint or call dim
// afterwards.
IconTap* action(const QString& asset, const char* name, const QString& label, QWidget* parent) {
  auto* b = new IconTap(asset, QSize(S::actionIcon, S::actionIcon), QSize(S::actionBox, S::actionBox), S::actionActive, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(label);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Tint and enabled state change together. The public tap methods test isEnabled themselves, so a
// direct call on a dimmed button does nothing either.
void dim(IconTap* b) {
  b->setTint(S::actionDimmed);
  b->setEnabled(false);
}

// Elides the name to one line at the width it gets.
class NameLabel : public QLabel {
 public:
  NameLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    // Ignoring the width hint lets the layout make the label narrower than its text. With the
    // usual policy a long name would claim its full width and push the action buttons aside.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(full_);
  }
  QString fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // Elides from full_ and not from the current text, which may already be cut; that way the name
    // comes back when the card grows wider.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

// Both pointers belong to the Qt widget tree. The caller adds the card to its own layout and its
// buttons to actions.
struct CardRow {
  CallCard* card;
  QHBoxLayout* actions;
};

// Avatar, name over number, and the row of actions at the right.
CardRow cardRow(const QString& initials, const QString& name, QWidget* numberView, QWidget* parent) {
  auto* card = new CallCard(parent);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(S::cardPadding, S::cardPadding, S::cardPadding, S::cardPadding);
  row->setSpacing(S::avatarGap);
  QWidget* avatar = contactAvatar(initials, S::avatar);
  avatar->setParent(card);
  avatar->setObjectName(QStringLiteral("callCardAvatar"));
  avatar->setProperty("initials", initials);
  row->addWidget(avatar, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameLabel = new NameLabel(name, card);
  ui::applyTextStyle(nameLabel, AppCallDetailsText::name());
  nameLabel->setObjectName(QStringLiteral("callCardName"));
  texts->addWidget(nameLabel);
  // The number view arrives without a parent, and the card takes ownership here. Null means no
  // number, and the name then stands alone.
  if (numberView) {
    numberView->setParent(card);
    texts->addWidget(numberView);
  }
  // The stretch of 1 gives the texts all spare width, which keeps the actions at the right edge
  // and gives the name as much room as possible before it is elided.
  row->addLayout(texts, 1);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(S::actionGap);
  row->addLayout(actions);
  return {card, actions};
}

QLabel* heading(const QString& text, QWidget* parent) {
  QLabel* l = plain(text, AppCallDetailsText::heading(), parent);
  l->setObjectName(QStringLiteral("callCardHeading"));
  return l;
}

}  // namespace

// Shared last step of both call buttons. Ports that are not set are skipped while the others still
// run, and without a hasActiveCall port the call counts as idle.
void startCallBack(const CallCardPorts& ports, const std::optional<Json>& participant) {
  if (!participant) return;
  // During a call the connected view must stay: the call state is only reset when idle.
  if (!(ports.hasActiveCall && ports.hasActiveCall()) && ports.resetCall) ports.resetCall();
  // Has to come after the reset, so that the reset cannot hit the call being placed.
  if (ports.makeCall) ports.makeCall(*participant);
  if (ports.track) ports.track(QStringLiteral("Initiate Call"), kPageSource);
  if (ports.navigateToKeypad) ports.navigateToKeypad();
}

CallCard::CallCard(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("callCard")); }

void CallCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::cardBorder), 1));
  p.setBrush(ui::color(S::background));
  // The half-pixel inset centres the 1 px pen inside the widget. At a width of 100 the outline
  // runs from 0.5 to 99.5, so the stroke covers 0 to 100 and is not clipped at the edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::cardRadius, S::cardRadius);
}

DelayedCallButton::DelayedCallButton(entities::Call call, QString calleePhone, QString name, CallCardPorts ports,
                                     std::function<void()> resetSummary, QWidget* parent)
    : QWidget(parent),
      call_(std::move(call)),
      calleePhone_(std::move(calleePhone)),
      name_(std::move(name)),
      ports_(std::move(ports)),
      resetSummary_(std::move(resetSummary)) {
  setObjectName(QStringLiteral("delayedCallButton"));
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  button_ = action(kCallIcon, "participantCallButton", QStringLiteral("Call button"), this);
  // The icon is enabled in Qt terms from the start; the light ink and the enabled_ flag alone mark
  // the waiting time, and tap drops clicks until wake_ fires.
  button_->setTint(S::actionLight);
  box->addWidget(button_);
  QObject::connect(button_, &QAbstractButton::clicked, this, [this] { tap(); });
  wake_ = core::time::singleShot(kCallButtonDelay, this, [this] {
    enabled_ = true;
    button_->setTint(S::actionActive);
  });
}

void DelayedCallButton::tap() {
  // Tested before the guard, so a tap during the wait never reaches it. A tap at 3.4 s is dropped,
  // and one at 3.6 s still counts as the first.
  if (!enabled_) return;
  if (guard_.isRedundantClick()) return;
  if (calleePhone_.isEmpty()) return;
  std::optional<Json> record;
  // An exception while the record is built is logged and ends the tap here, before the summary is
  // reset or any port is called.
  try {
    record = cards::participantCallBack(call_, calleePhone_);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("CallParticipantWidget: no call back: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (!record) return;
  // Runs once a record is certain, so a number that cleans down to nothing leaves the summary as
  // it is.
  if (resetSummary_) resetSummary_();
  startCallBack(ports_, record);
}

CallParticipantWidget::CallParticipantWidget(const entities::Call& call, std::optional<QString> contactType,
                                             CallCardPorts ports, std::function<void()> resetSummary, QWidget* parent)
    : QWidget(parent), record_(call), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("callParticipantWidget"));
  const cards::ParticipantTexts t = cards::participantTexts(call);
  calleePhone_ = t.calleePhone;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::headingGap);
  column->addWidget(heading(QStringLiteral("CALL PARTICIPANT"), this));
  QLabel* number = nullptr;
  if (!t.numberLine.isEmpty()) {
    // A text with "Ext:" in it and the "Unknown" fall-back are shown as they are; anything else
    // goes through the phone formatter.
    const QString shown = t.numberLine.contains(u"Ext:") || t.numberLine == u"Unknown"
                              ? t.numberLine
                              : utils::PhoneNumberFormatter::formatPhoneNumber(t.numberLine);
    // Created without a parent because cardRow, which makes the card, adopts it.
    number = plain(shown, AppCallDetailsText::number(), nullptr);
    number->setObjectName(QStringLiteral("callCardNumber"));
  }
  CardRow row = cardRow(cards::extractInitials(t.name), t.name, number, this);
  column->addWidget(row.card);
  // Use the member here: the ports parameter has been moved from in the initialiser list.
  const bool smsOn = ports_.smsEnabled && ports_.smsEnabled();
  // The same two conditions are tested again in tapContact and tapSms. The ink is fixed at
  // construction, while the taps read the SMS setting afresh, so a later change alters what a tap
  // does but not the colour.
  const Argb activeInk = smsOn && call.isExternalCall() ? S::actionActive : S::actionLight;
  // With an interaction id there is no contact button and contact_ stays null, which is why
  // tapContact tests the pointer first.
  if (!call.interactionId) {
    contact_ = action(kContactIcon, "participantContactButton", QStringLiteral("Select contact button"), row.card);
    if (contactType.value_or(QString()) == u"CRM") {
      contact_->setTint(activeInk);
    } else {
      dim(contact_);
    }
    QObject::connect(contact_, &QAbstractButton::clicked, this, [this] { tapContact(); });
    row.actions->addWidget(contact_);
  }
  // The call button gets its own copy of the ports and has its own guard, so a tap on contact or
  // SMS does not block it.
  call_ = new DelayedCallButton(call, calleePhone_, t.name, ports_, std::move(resetSummary), row.card);
  row.actions->addWidget(call_);
  sms_ = action(kSmsIcon, "participantSmsButton", QStringLiteral("SMS button"), row.card);
  if (calleePhone_.isEmpty()) {
    dim(sms_);
  } else {
    sms_->setTint(activeInk);
  }
  QObject::connect(sms_, &QAbstractButton::clicked, this, [this] { tapSms(); });
  row.actions->addWidget(sms_);
}

void CallParticipantWidget::tapContact() {
  // The guard comes last, so taps on a missing or dimmed button do not reach it. It is shared with
  // tapSms: a contact tap also holds back an SMS tap for the guard time.
  if (!contact_ || !contact_->isEnabled() || guard_.isRedundantClick()) return;
  const bool smsOn = ports_.smsEnabled && ports_.smsEnabled();
  if (!smsOn || !record_.isExternalCall() || !record_.contactMapping || !record_.contactMapping->contactId) return;
  if (ports_.track) ports_.track(QStringLiteral("Click OnSelectContactForCRMSync"), kPageSource);
  if (ports_.selectDefaultContact)
    ports_.selectDefaultContact(calleePhone_, record_.contactMapping->contactId.value_or(QString()));
}

void CallParticipantWidget::tapSms() {
  if (!sms_->isEnabled() || guard_.isRedundantClick()) return;
  const bool smsOn = ports_.smsEnabled && ports_.smsEnabled();
  if (!smsOn || !record_.isExternalCall() || !ports_.sms) return;
  // Without a mapping just the number is known and the thread opens by number; with one, a contact
  // is put together from the mapped id, the call's contact name and this card's number.
  if (!record_.contactMapping) {
    ports_.sms->withNumber(calleePhone_);
  } else {
    entities::Contact c;
    c.id = record_.contactMapping->contactId.value_or(QString());
    const entities::NameParts name = record_.getContactName();
    c.firstName = name.firstName;
    c.lastName = name.lastName;
    c.phoneNumbers = {calleePhone_};
    ports_.sms->withContact(c);
  }
  if (ports_.track) ports_.track(QStringLiteral("Send Message"), kPageSource);
}

CallInformationWidget::CallInformationWidget(const entities::Call& call, CallCardPorts ports, QWidget* parent)
    : QWidget(parent), record_(call), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("callInformationWidget"));
  const cards::InformationTexts t = cards::informationTexts(call);
  // Taken from callBackNumber and not from the shown number, because an answered queue call shows
  // the queue's number while the button dials the caller.
  callBack_ = t.callBackNumber;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::headingGap);
  QString headingText = t.heading;
  if (t.length) {
    const QString grey = ui::color(S::lengthInk).name();
    // Becomes "CALL INFORMATION [ 01:05 ]" with the bracket in grey. This is the one rich-text
    // label here, so the heading is escaped first; without a length the label stays plain.
    headingText = t.heading.toHtmlEscaped() + QStringLiteral(" <span style=\"color:%1\">[ %2 ]</span>").arg(grey, *t.length);
  }
  QLabel* head = ui::styledLabel(headingText, AppCallDetailsText::heading(), this);
  head->setTextFormat(t.length ? Qt::RichText : Qt::PlainText);
  head->setObjectName(QStringLiteral("callInformationHeading"));
  head->setAccessibleName(QStringLiteral("Call length"));
  column->addWidget(head);
  if (t.direction) {
    QLabel* direction = plain(*t.direction, AppCallDetailsText::direction(), this);
    direction->setObjectName(QStringLiteral("callDirection"));
    column->addWidget(direction);
  }
  QWidget* numberView = nullptr;
  if (!t.number.isEmpty()) {
    numberView = new QWidget;
    auto* line = new QHBoxLayout(numberView);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    if (t.queueNumber) {
      auto* icon = new QLabel(numberView);
      icon->setObjectName(QStringLiteral("queuesIcon"));
      icon->setPixmap(ui::icon(kQueuesIcon, S::queuesIcon, S::queuesIcon, S::queuesInk, devicePixelRatioF()));
      line->addWidget(icon);
    }
    QLabel* number = plain(utils::PhoneNumberFormatter::formatPhoneNumber(t.number), AppCallDetailsText::number(), numberView);
    number->setObjectName(QStringLiteral("callCardNumber"));
    line->addWidget(number);
    // Takes the space to the right, so that the queue icon and the number stay together at the
    // left.
    line->addStretch(1);
  }
  CardRow row = cardRow(cards::formatCalleeShortName(t.name), t.name, numberView, this);
  column->addWidget(row.card);
  // On this card the contact button is a dimmed placeholder with no click handler.
  if (!call.interactionId) {
    auto* contact = action(kContactIcon, "informationContactButton", QStringLiteral("Select contact button"), row.card);
    dim(contact);
    row.actions->addWidget(contact);
  }
  call_ = action(kCallIcon, "informationCallButton", QStringLiteral("Call button"), row.card);
  const auto me = ports_.currentUserId ? ports_.currentUserId() : std::nullopt;
  // Dims the call button when the call's user is the signed-in user. If either id is unknown the
  // button stays enabled.
  if (me && call.userId && *call.userId == *me) dim(call_);
  QObject::connect(call_, &QAbstractButton::clicked, this, [this] { tapCall(); });
  row.actions->addWidget(call_);
  sms_ = action(kSmsIcon, "informationSmsButton", QStringLiteral("SMS button"), row.card);
  // Stays enabled just for an outbound call whose caller number has fewer than 6 characters:
  // "1042" keeps the button, a ten-digit number dims it.
  if (!(call.isOutbound() && call.callerPhoneNumber.value_or(QString()).size() < 6)) dim(sms_);
  QObject::connect(sms_, &QAbstractButton::clicked, this, [this] { tapSms(); });
  row.actions->addWidget(sms_);
  for (const QString& text : t.lines) {
    QLabel* l = plain(text, AppCallDetailsText::line(), this);
    l->setObjectName(QStringLiteral("callInformationLine"));
    l->setContentsMargins(S::lineIndent, 0, 0, 0);
    column->addWidget(l);
  }
}

// Unlike the participant card's button, this one has no waiting time and resets no summary. The
// guard is shared with tapSms, so a call tap also holds back an SMS tap.
void CallInformationWidget::tapCall() {
  if (!call_->isEnabled() || guard_.isRedundantClick()) return;
  if (callBack_.isEmpty()) return;
  std::optional<Json> record;
  try {
    record = cards::informationCallBack(record_, callBack_);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("CallInformationWidget: no call back: ") + QString::fromUtf8(e.what()));
    return;
  }
  // No test for an empty record is needed here, since startCallBack returns at once without one.
  startCallBack(ports_, record);
}

void CallInformationWidget::tapSms() {
  if (!sms_->isEnabled() || guard_.isRedundantClick()) return;
  const bool smsOn = ports_.smsEnabled && ports_.smsEnabled();
  if (!smsOn || !record_.isExternalCall() || !ports_.sms) return;
  if (!record_.contactMapping) {
    ports_.sms->withNumber(callBack_);
  } else {
    entities::Contact c;
    c.id = record_.contactMapping->contactId.value_or(QString());
    const entities::NameParts name = record_.getContactName();
    c.firstName = name.firstName;
    c.lastName = name.lastName;
    c.phoneNumbers = {record_.calleePhoneNumber.value_or(QString())};
    ports_.sms->withContact(c);
  }
}

}  // namespace call_details
