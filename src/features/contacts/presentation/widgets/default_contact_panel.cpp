/*
 * Lets the user pick which of the contacts found for a phone number is used for the CRM sync. The
 * constructor listens to the bloc, draws its present state and asks it to load the contacts; from
 * then on render() swaps the content under the title bar as states arrive. A click on "Select"
 * passes through select(), which drops quick repeats and adds an event with the contact, the
 * number and the call id. The panel does not close itself: on success it calls the dismiss
 * function it was given.
 */
#include "features/contacts/presentation/widgets/default_contact_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "resources/app_style.h"
#include "utils/contact_color.h"

namespace contacts {

using Kind = DefaultContactState::Kind;

namespace {

QLabel* plainLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
  QLabel* label = ui::styledLabel(text, style, parent);
  // Set before the label is first painted, so that tags in a name show as plain characters.
  label->setTextFormat(Qt::PlainText);  // names and companies come from the network
  return label;
}

}  // namespace

// The bloc must not be null: it is used unchecked from here to the destructor. The dismiss
// function may be empty; the panel then stays open after a choice.
DefaultContactPanel::DefaultContactPanel(QString number, std::optional<QString> cdrCallId,
                                         std::unique_ptr<DefaultContactBloc> bloc, std::function<void()> dismiss,
                                         QWidget* parent)
    : QWidget(parent),
      number_(std::move(number)),
      cdrCallId_(std::move(cdrCallId)),
      bloc_(std::move(bloc)),
      dismiss_(std::move(dismiss)) {
  setObjectName(QStringLiteral("defaultContactPanel"));
  // Makes the widget fill itself with the Window colour of its palette, which is set just below.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppContactStyle::panelBackground));
  setPalette(pal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString title = QStringLiteral("Select contact for CRM sync");
  column->addWidget(new KAppBarClose(title, QStringLiteral("Call and SMS activities will be synced to this CRM\ncontact in the future."),
                                     title, false, this));
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the content all the height below the title bar.
  column->addLayout(body_, 1);
  // Listening comes before the load event, so that the states it leads to reach render(). The
  // direct call between them draws the state held already.
  bloc_->listen(this, [this](const DefaultContactState& s) { render(s); });
  render(bloc_->state());
  // The member, not the argument: number was moved from in the initialiser list.
  bloc_->add(LoadContactsByPhoneNumber{number_});
}

DefaultContactPanel::~DefaultContactPanel() { bloc_->close(); }

// Puts the content between two equal stretches, which centre it from top to bottom. The box
// becomes the parent of the content, so deleting the box in render() deletes both.
QWidget* DefaultContactPanel::centred(QWidget* content) {
  auto* box = new QWidget(this);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(AppContactStyle::rowHorizontal, 0, AppContactStyle::rowHorizontal, 0);
  l->addStretch(1);
  // A message takes the whole width (and wraps within it); the spinner keeps its size.
  if (qobject_cast<QLabel*>(content)) l->addWidget(content);
  else l->addWidget(content, 0, Qt::AlignHCenter);
  l->addStretch(1);
  return box;
}

// A state's text, centred across the width and wrapped.
QLabel* DefaultContactPanel::message(const QString& text) {
  QLabel* label = plainLabel(text, AppContactText::message(), this);
  label->setObjectName(QStringLiteral("defaultContactMessage"));
  // Without wrapping, a long error text would ask for its whole width on one line.
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void DefaultContactPanel::render(const DefaultContactState& s) {
  if (content_) {
    body_->removeWidget(content_);
    // Deleted on a later turn, because a state may come from a click on a button inside this very
    // content.
    content_->deleteLater();
    // Cleared because two of the states below return without new content; the next call must not
    // remove a widget that is already gone.
    content_ = nullptr;
  }
  switch (s.kind) {
    case Kind::DefaultContactLoading: {
      auto* spinner = new LoaderSpinner(this);
      spinner->setObjectName(QStringLiteral("defaultContactLoading"));
      content_ = centred(spinner);
      break;
    }
    case Kind::DefaultContactError:
      content_ = centred(message(s.message));
      break;
    case Kind::DefaultContactsLoaded: {
      if (s.contacts.empty()) {
        content_ = centred(message(QStringLiteral("No contacts found")));
        break;
      }
      auto* scroll = new QScrollArea(this);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      auto* list = new QWidget(scroll);
      list->setObjectName(QStringLiteral("defaultContactRows"));
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      for (const graphql::Contact& c : s.contacts) rows->addWidget(row(c));
      // Takes the height left over, so that a short list stays at the top instead of spreading its
      // rows.
      rows->addStretch(1);
      scroll->setWidget(list);
      // The scroll area goes in without centred(), so that it fills the body and can scroll a long
      // list.
      content_ = scroll;
      break;
    }
    // The queued call has its own copy of the function. With the panel as its context, it is
    // dropped if the panel is destroyed first.
    case Kind::DefaultContactSuccess:
      // On a later turn: closing the panel deletes it, and this runs inside its holder's emit.
      if (dismiss_) QMetaObject::invokeMethod(this, [d = dismiss_] { d(); }, Qt::QueuedConnection);
      // Returns instead of breaking: content_ is null here, and there is nothing to add to the
      // body.
      return;
    case Kind::DefaultContactInitial:
      return;
  }
  body_->addWidget(content_, 1);
}

// Builds one contact's line: icon, two texts, then a label or a button. The contact's id is kept
// as a property of the row, since none of the texts shows it.
QWidget* DefaultContactPanel::row(const graphql::Contact& c) {
  auto* w = new QWidget(this);
  w->setObjectName(QStringLiteral("defaultContactRow"));
  w->setProperty("contactId", c.id);
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(AppContactStyle::rowHorizontal, AppContactStyle::rowVertical, AppContactStyle::rowHorizontal,
                           AppContactStyle::rowVertical);
  line->setSpacing(AppContactStyle::rowGap);
  auto* icon = new QLabel(w);
  const quint32 tint = utils::ContactColor::getContactColor(c.deeplinkUrl.value_or(QString()), c.entity.value_or(QString()));
  icon->setPixmap(ui::icon(QStringLiteral("assets/images/ic_user24.svg"), AppContactStyle::contactIcon,
                           AppContactStyle::contactIcon, tint, devicePixelRatioF()));
  icon->setFixedSize(AppContactStyle::contactIcon, AppContactStyle::contactIcon);
  line->addWidget(icon, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(AppContactStyle::rowTextGap);
  // A missing part counts as empty and the blank stays: a contact with only the last name Lee
  // gives " Lee".
  QLabel* title = plainLabel(c.firstName.value_or(QString()) + u' ' + c.lastName.value_or(QString()),
                             AppContactText::rowTitle(), w);
  title->setObjectName(QStringLiteral("defaultContactName"));
  QString subtitle = c.entity.value_or(QString());
  // Entity "Lead" with company "North" gives "Lead | North"; without a company there is no bar. A
  // missing company reads as empty in the test, so the optional is only dereferenced when it is
  // set.
  if (!c.companyName.value_or(QString()).isEmpty()) subtitle += QStringLiteral(" | ") + *c.companyName;
  QLabel* sub = plainLabel(subtitle, AppContactText::rowSubtitle(), w);
  sub->setObjectName(QStringLiteral("defaultContactSubtitle"));
  texts->addWidget(title);
  texts->addWidget(sub);
  line->addLayout(texts, 1);

  // The contact in use gets a label in place of the button, so it cannot be chosen again. A
  // missing flag counts as not in use.
  if (c.defaultContact.value_or(false)) {
    QLabel* used = plainLabel(QStringLiteral("Currently Used"), AppContactText::currentlyUsed(), w);
    used->setObjectName(QStringLiteral("defaultContactCurrentlyUsed"));
    line->addWidget(used, 0, Qt::AlignVCenter);
  } else {
    auto* button = new QPushButton(QStringLiteral("Select"), w);
    button->setObjectName(QStringLiteral("defaultContactSelect"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(QStringLiteral("Select"));
    ui::applyTextStyle(button, AppContactText::selectAction());
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px 0; color: %1; }")
                              .arg(ui::color(AppContactStyle::selectInk).name()));
    // A copy for the click, as c belongs to a state that may be replaced before the user clicks.
    const QString id = c.id;
    connect(button, &QPushButton::clicked, this, [this, id] { select(id); });
    line->addWidget(button, 0, Qt::AlignVCenter);
  }
  return w;
}

// The pause in seconds is multiplied by 1'000'000 to match the count of the difference. With a
// pause of 2 s, a click 1.5 s after the last accepted one gives 1'500'000 against 2'000'000 and is
// dropped; at exactly 2 s it passes. The first click finds no stored time and goes through.
void DefaultContactPanel::select(const QString& contactId) {
  const core::DateTime now = core::DateTime::now();
  // Repeated clicks within the pause send one choice; an ignored click does not move it.
  if (lastAcceptedClick_ &&
      now.difference(*lastAcceptedClick_).count() < qint64(AppContactStyle::selectClickPauseSeconds) * 1'000'000)
    return;
  lastAcceptedClick_ = now;
  // The number is the one the list was loaded for. The call id goes along as it is and may be
  // missing.
  bloc_->add(OnSelectDefaultContactEvent{contactId, number_, cdrCallId_});
}

}  // namespace contacts
