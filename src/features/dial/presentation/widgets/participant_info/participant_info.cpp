/*
 * Draws the contact panel of a call: a fixed header, then for each participant the name, number,
 * flag and an "Open in CRM" button, and one button below them to choose the contact for CRM sync.
 * The scrolling part is thrown away and built anew by redraw() whenever the call state changes or
 * a contact update arrives. Small free functions decide how a button looks and where a link goes,
 * while the click handlers check the rights again and act through the ports. The flag answered_
 * links the two: it is set from the call state and read by both drawing and clicking.
 */
#include "features/dial/presentation/widgets/participant_info/participant_info.h"
#include "components/popup_placement.h"

#include "components/app_button.h"
#include "components/clipboard.h"
#include "components/country_flag.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "loggers/app_logger.h"
#include "resources/add_to_call_style.h"
#include "utils/phone_number_formatter.h"
#include "widgets/labels.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace dial {

namespace S = AddToCallStyle;

namespace {
const QString kRestricted = QStringLiteral("This feature is not enabled in user or company settings");
const QString kWaitCrm = QStringLiteral("Please wait for call to be answered before opening in CRM");
const QString kLookingUp = QStringLiteral("Looking up contact in CRM...");
const QString kWaitSync = QStringLiteral("Please wait for the call to be answered to select a contact for CRM Sync");
// Name of the dynamic property that holds a button's explanation; redraw() sets it and markToast()
// reads it back.
const char* const kToastProperty = "kqInfoToast";

// Reads an optional text from the participant's JSON. Missing data, data that is not an object, an
// absent key and a value of another type all give an empty string, so a numeric 42 reads as "" and
// does not throw.
QString dataText(const models::Participant& p, const char* key) {
  if (!p.data || !p.data->is_object()) return {};
  auto it = p.data->find(key);
  if (it == p.data->end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace

// The order of the checks is the rule: a restriction beats a link, and a link enables the button
// even before the call is answered. With neither, the text depends on the call: unanswered asks
// the user to wait for the answer, answered says the lookup is running.
CrmButtonLook openInCrmLook(bool hasLink, bool restricted, bool answered) {
  if (restricted) return {false, kRestricted};
  if (hasLink) return {true, {}};
  return {false, answered ? kLookingUp : kWaitCrm};
}

// Unlike the CRM button this one needs an answered call. A restricted user is told of the
// restriction first, even while the call is still ringing.
CrmButtonLook selectContactLook(bool restricted, bool answered) {
  if (restricted) return {false, kRestricted};
  if (!answered) return {false, kWaitSync};
  return {true, {}};
}

CrmLinkRoute crmLinkRoute(const QString& link) {
  // Spaces around the link are cut first, because a leading one would keep the scheme from being
  // recognised.
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Needs a valid address, http or https in any letter case, and a host. An ftp or file link is
  // refused, and so is an https link with nothing between its slashes and the path.
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.host().isEmpty())
    return CrmLinkRoute::Refused;
  // Only the host is searched, so the same word in a path or query still leads to the browser.
  return url.host().toLower().contains(QStringLiteral("bullhorn")) ? CrmLinkRoute::Extension : CrmLinkRoute::Browser;
}

// The pointers are not owned and may be null: without calls or events the panel does not follow
// changes, and without ports it counts the call as unanswered and the CRM features as restricted.
ParticipantInfo::ParticipantInfo(CallPtr call, core::bloc::StateHolder<bloc::CallBlocState>* calls,
                                 bloc::CallBlocStreams* events, ParticipantInfoPorts* ports, QWidget* parent)
    : QWidget(parent), call_(std::move(call)), calls_(calls), ports_(ports) {
  setObjectName(QStringLiteral("ParticipantInfo"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  setPalette(pal);
  answered_ = call_ && ports_ && ports_->isConfirmed ? ports_->isConfirmed(call_) : false;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(S::sideMargin, S::sideMargin, S::sideMargin, S::blockGap);
  auto* title = ui::styledLabel(QStringLiteral("CONTACT DETAILS"), AddToCallText::panelTitle(), header);
  title->setAccessibleName(QStringLiteral("CONTACT DETAILS"));
  hl->addWidget(title, 1);
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::closeIcon, S::closeIcon),
                            QSize(S::closeIcon, S::closeIcon), AppColors::black, header);
  close->setAccessibleName(QStringLiteral("Close"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (ports_ && ports_->dismissPanel) ports_->dismissPanel();
  });
  hl->addWidget(close);
  column->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Kept apart from the header, so redraw() can clear this part and leave the title and the close
  // button in place.
  body_ = new QWidget(scroll);
  body_->setAutoFillBackground(true);
  body_->setPalette(pal);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  bodyLayout_->setSpacing(0);
  scroll->setWidget(body_);
  column->addWidget(scroll, 1);

  // Both subscriptions end with the panel (the connections are the panel's).
  if (calls_) connect(calls_, &core::bloc::StateHolderBase::stateChanged, this, [this] { onCallState(); });
  if (events)
    connect(events, &bloc::CallBlocStreams::event, this, [this](bloc::CallEventPtr e) {
      // The stream carries other call events too; only a contact update changes what is shown
      // here.
      if (dynamic_cast<const bloc::CallUpdateContactUpdateEvent*>(e.get())) redraw();
    });
  // Comes last, since it needs bodyLayout_ and answered_ to be set.
  redraw();
}

void ParticipantInfo::onCallState() {
  if (!calls_) return;
  const bloc::CallBlocState& s = calls_->state();
  const CallPtr& shown = s->call;
  // The state may be about another call, such as a second one ringing. Then answered_ keeps its
  // value, so that call's answer does not enable buttons for this one; the panel is redrawn either
  // way.
  if (shown && call_ && shown->id == call_->id)
    answered_ = shown->isConfirmed || s->callState == sip::CallStateEnum::CONFIRMED;
  redraw();
}

QString ParticipantInfo::markToast(QWidget* button) {
  return button ? button->property(kToastProperty).toString() : QString();
}

void ParticipantInfo::redraw() {
  ++redraws_;
  // The button pointers are forgotten before the layout is cleared, so none is left pointing to a
  // removed widget.
  crmButtons_.clear();
  sync_ = nullptr;
  ui::clearLayout(bodyLayout_);
  // Restricted unless the port exists and says otherwise: a missing answer keeps the CRM buttons
  // off.
  const bool restricted = !ports_ || !ports_->crmContactsRestricted || ports_->crmContactsRestricted();
  const std::vector<models::Participant> parties =
      call_ && ports_ && ports_->participants ? ports_->participants(call_) : std::vector<models::Participant>{};

  auto withMark = [this](AppButton* b, const CrmButtonLook& look) {
    b->setProperty(kToastProperty, look.toast);
    return b;
  };
  // Makes the information icon that explains a disabled button. An empty text means there is
  // nothing to explain, so an enabled button gets no icon. The icon has no parent here and is
  // handed over through the button's pullRight option.
  auto markIcon = [this](const QString& toast) -> QWidget* {
    if (toast.isEmpty()) return nullptr;
    auto* tap = new IconTap(QString::fromLatin1(S::infoAsset), QSize(S::infoIcon, S::infoIcon),
                            QSize(S::infoIcon, S::infoIcon), AppColors::grey);
    tap->setAccessibleName(QStringLiteral("Information"));
    // The text is copied into the handler, because the look it came from is gone once redraw()
    // returns.
    connect(tap, &QAbstractButton::clicked, this, [this, toast] {
      if (ports_ && ports_->toast) ports_->toast(toast);
    });
    return tap;
  };

  for (const models::Participant& party : parties) {
    auto* block = new QWidget(body_);
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, S::blockGap, 0, 0);
    bl->setSpacing(S::blockGap / 2);
    // The first name alone decides: a participant with only a last name is shown as UNKNOWN.
    auto* name = ui::styledLabel(party.firstName.isEmpty() ? QStringLiteral("UNKNOWN") : party.fullName(),
                                 AddToCallText::partyName(), block);
    // QLabel would otherwise detect markup in a name and render it; plain text shows the
    // characters as they are.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("partyName"));
    bl->addWidget(name);
    bl->addWidget(new Separator(0, block));
    auto* numbers = ui::styledLabel(QStringLiteral("NUMBERS"), AddToCallText::numbersTitle(), block);
    bl->addWidget(numbers);

    auto* row = new QWidget(block);
    row->setObjectName(QStringLiteral("numberRow"));
    row->setAccessibleName(QStringLiteral("Main number"));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 4, 0, 4);
    rl->setSpacing(S::blockGap);
    const std::optional<QString> region = utils::PhoneNumberFormatter::getLocale(party.number);
    // The locale's region ("en-US" gives "US"); no flag when there is none.
    const QPixmap flagPicture = region ? countryFlag(region->section(QRegularExpression(QStringLiteral("[-_]")), -1),
                                                     S::flag, S::flag, FlagSet::square, S::flag / 2.0)
                                       : QPixmap();
    // No label is added for a missing flag, so the number moves left and no empty gap remains.
    if (!flagPicture.isNull()) {
      auto* flag = new QLabel(row);
      flag->setObjectName(QStringLiteral("flag"));
      flag->setPixmap(flagPicture);
      rl->addWidget(flag, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString formatted = utils::PhoneNumberFormatter::formatPhoneNumber(party.number);
    auto* number = ui::styledLabel(formatted, AddToCallText::number(), row);
    number->setTextFormat(Qt::PlainText);
    number->setObjectName(QStringLiteral("number"));
    texts->addWidget(number);
    texts->addWidget(ui::styledLabel(QStringLiteral("Main number"), AddToCallText::numberLabel(), row));
    rl->addLayout(texts, 1);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // The row is the receiver, so the connection ends when redraw() removes it. What is copied is
    // the formatted number as displayed, not the raw one.
    connect(row, &QWidget::customContextMenuRequested, row, [row, formatted](const QPoint& at) {
      QMenu menu(row);
      QAction* copy = menu.addAction(QStringLiteral("Copy"));
      if (ui::execInsideWindow(menu, row, row->mapToGlobal(at)) == copy) ui::copyToClipboard(formatted);
    });
    bl->addWidget(row);
    // The column already adds half a block gap between its items, so that much is taken off the
    // wanted distance.
    bl->addSpacing(S::crmGap - S::blockGap / 2);

    const QString link = dataText(party, "deeplinkUrl");
    // Any non-empty link enables the button; whether its address is acceptable is decided on the
    // click, in openInCrm().
    const CrmButtonLook look = openInCrmLook(!link.isEmpty(), restricted, answered_);
    AppButton::SecondaryOptions o;
    o.isEnabled = look.enabled;
    o.pullRight = markIcon(look.toast);
    o.semanticsLabel = QStringLiteral("Open in CRM");
    // The participant is captured by value, as the list it comes from lives only as long as this
    // redraw.
    AppButton* open = withMark(AppButton::secondary([this, party] { openInCrm(party); }, QStringLiteral("Open in CRM"), o), look);
    open->setParent(block);
    bl->addWidget(open);
    crmButtons_.push_back(open);
    bodyLayout_->addWidget(block);
  }

  bodyLayout_->addSpacing(S::syncGapAbove);
  // Added once after the loop, so the button is there even when the call has no participants.
  const CrmButtonLook syncLook = selectContactLook(restricted, answered_);
  AppButton::SecondaryOptions o;
  o.isEnabled = syncLook.enabled;
  o.pullRight = markIcon(syncLook.toast);
  o.semanticsLabel = QStringLiteral("Select contact for CRM sync");
  sync_ = withMark(AppButton::secondary([this] { selectContact(); }, QStringLiteral("Select contact for CRM sync"), o),
                   syncLook);
  sync_->setParent(body_);
  bodyLayout_->addWidget(sync_);
  bodyLayout_->addSpacing(S::syncGapBelow);
  bodyLayout_->addStretch(1);
}

void ParticipantInfo::openInCrm(const models::Participant& party) {
  if (!ports_) return;
  // Checked again on the click, because the setting may have changed since the button was drawn.
  // As in redraw(), a missing port counts as restricted.
  if (!ports_->crmContactsRestricted || ports_->crmContactsRestricted()) {
    if (ports_->toast) ports_->toast(kRestricted);
    return;
  }
  const QString link = dataText(party, "deeplinkUrl");
  if (link.isEmpty()) return;
  switch (crmLinkRoute(link)) {
    case CrmLinkRoute::Refused:
      // The user sees nothing in this case, and the log line leaves the link itself out.
      app_logger::Log::e(QStringLiteral("ParticipantInfo: refused a CRM link that is not an http(s) address with a host"));
      return;
    case CrmLinkRoute::Extension:
      // Entity and colour are optional: if the participant's data lacks them, empty strings are
      // passed.
      if (ports_->openInExtension)
        ports_->openInExtension(bloc::BrowserExtensionContentStateEvent::openBullhornContactInCrm(
            link, party.firstName, party.lastName, dataText(party, "entity"), dataText(party, "entityColor")));
      return;
    case CrmLinkRoute::Browser:
      if (ports_->openInBrowser) ports_->openInBrowser(link);
      return;
  }
}

// Repeats the checks of selectContactLook() in the same order, so a click and the icon give the
// same explanation. The participants are read afresh, as they may differ from those drawn last.
void ParticipantInfo::selectContact() {
  if (!ports_) return;
  if (!ports_->crmContactsRestricted || ports_->crmContactsRestricted()) {
    if (ports_->toast) ports_->toast(kRestricted);
    return;
  }
  if (!answered_) {
    if (ports_->toast) ports_->toast(kWaitSync);
    return;
  }
  const std::vector<models::Participant> parties =
      call_ && ports_->participants ? ports_->participants(call_) : std::vector<models::Participant>{};
  if (parties.empty()) return;
  // Participants are only read for a non-null call, so call_ is set here. Without the port the id
  // stays empty and the selection still goes ahead.
  const QString cdr = ports_->cdrCallId ? ports_->cdrCallId(call_) : QString();
  // Only the first participant is offered: with two on the call, the number and contactId of the
  // second are not sent. An unknown contactId goes out as an empty string.
  if (ports_->selectDefaultContact) ports_->selectDefaultContact(parties.front().number, dataText(parties.front(), "contactId"), cdr);
}

}  // namespace dial
