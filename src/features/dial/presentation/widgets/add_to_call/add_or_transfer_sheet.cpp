/*
 * Builds the sheet that adds somebody to a call or transfers it, with tabs for colleagues,
 * contacts and a keypad. One search text serves the two lists: a tab change passes it on at once,
 * while typing goes through a delayed onDebounce. The keypad writes into its own number
 * controller, and both its action button and the Enter key lead to keypadAction. That action runs
 * after the current frame and uses the ports instead of the sheet, so it still works once the
 * sheet has gone. The mode fixed at construction decides the wording, the key binding and the
 * action taken.
 */
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"

#include "components/app_bars.h"
#include "components/input_phone_number_controller.h"
#include "components/number_input.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"
#include "features/dial/presentation/widgets/add_to_call/contact_tab.h"
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "loggers/log_output.h"
#include "resources/add_to_call_style.h"
#include "widgets/keypad_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dial {

namespace S = AddToCallStyle;

// ---- tab bar

SheetTabBar::SheetTabBar(QStringList titles, QWidget* parent) : QWidget(parent), titles_(std::move(titles)) {
  setObjectName(QStringLiteral("tabBar"));
  setFixedHeight(S::tabBarHeight);
  setCursor(Qt::PointingHandCursor);
}

QSize SheetTabBar::sizeHint() const { return {400, S::tabBarHeight}; }

QRect SheetTabBar::tabRect(int index) const {
  const int n = int(titles_.size());
  // Without titles the division below would be by zero.
  if (n == 0) return {};
  const int w = width() / n;
  // The last tab takes the pixels lost to integer division. At width 400 with three tabs w is 133,
  // so the tabs start at 0, 133 and 266 and the last is 134 wide, leaving no dead strip at the
  // right edge.
  return QRect(index * w, 0, index == n - 1 ? width() - index * w : w, height());
}

void SheetTabBar::setCurrentIndex(int index) {
  // An index out of range or equal to the current one is ignored, so currentChanged reports real
  // changes. The index is stored before the signal, and listeners that ask currentIndex() get the
  // new tab.
  if (index < 0 || index >= titles_.size() || index == current_) return;
  current_ = index;
  update();
  Q_EMIT currentChanged(index);
}

void SheetTabBar::mouseReleaseEvent(QMouseEvent* event) {
  // The tab is chosen by where the button is released. The rectangles don't overlap, so at most
  // one of them matches.
  for (int i = 0; i < titles_.size(); ++i)
    if (tabRect(i).contains(event->position().toPoint())) setCurrentIndex(i);
}

void SheetTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The grey rule is drawn first so that the thicker underline of the selected tab covers it.
  p.fillRect(QRect(0, height() - 1, width(), 1), ui::color(S::tabRule));
  for (int i = 0; i < titles_.size(); ++i) {
    const QRect r = tabRect(i);
    p.setFont(ui::font(AddToCallText::tab(i == current_)));
    p.setPen(ui::color(i == current_ ? S::tabSelected : S::tabIdle));
    p.drawText(r, Qt::AlignCenter, titles_[i]);
    if (i == current_) p.fillRect(QRect(r.left(), height() - S::tabUnderline, r.width(), S::tabUnderline), ui::color(S::tabSelected));
  }
}

// ---- the sheet

namespace {
// Indexed by tab number. The keypad tab needs no entry because the search box is hidden there.
const char* const kHints[2] = {"Search by name or number", "Search by number or contact"};
}

AddOrTransferSheet::AddOrTransferSheet(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports, QWidget* parent)
    : QWidget(parent), mode_(mode), call_(std::move(call)), ports_(ports),
      number_(std::make_unique<InputPhoneNumberController>()) {
  const bool adding = mode_ == CallNavEnum::ADD_TO_CALL;
  setObjectName(adding ? QStringLiteral("AddOrCallBottomSheet") : QStringLiteral("TransferCallBottomSheet"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  setPalette(pal);
  searchText_ = new TextController(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString title = adding ? QStringLiteral("ADD TO CALL") : QStringLiteral("TRANSFER CALL");
  header_ = new KAppBarClose(title, QString(), title, false, this);
  column->addWidget(header_);
  tabs_ = new SheetTabBar({QStringLiteral("COLLEAGUES"), QStringLiteral("CONTACTS"), QStringLiteral("KEYPAD")}, this);
  column->addWidget(tabs_);

  SearchBox::Options so;
  so.hint = QString::fromLatin1(kHints[0]);
  so.margin = QMargins(S::sideMargin, S::searchTop, S::sideMargin, 0);
  so.controller = searchText_;
  so.isEnabled = true;
  search_ = new SearchBox(so, this);
  column->addWidget(search_);

  // The pages must be added in the order of the tab titles, since onTabChanged uses the tab index
  // directly as the page index.
  pages_ = new QStackedWidget(this);
  colleagues_ = new ColleaguesAddOrTransferTab(mode_, call_, ports_, pages_);
  contacts_ = new ContactsAddOrTransferTab(mode_, call_, ports_, pages_);
  pages_->addWidget(colleagues_);
  pages_->addWidget(contacts_);

  // KEYPAD: number field, keypad, and the row of an empty key, the action and erase.
  auto* scroll = new QScrollArea(pages_);
  scroll->setObjectName(QStringLiteral("keypadTab"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* keypadPage = new QWidget(scroll);
  auto* kc = new QVBoxLayout(keypadPage);
  kc->setContentsMargins(0, S::keypadTop, 0, 0);
  kc->setSpacing(S::keypadRowGap);
  // Enter in the field calls submit(), which skips the repeated-click check of the action button.
  field_ = numberInput(number_.get(), adding ? QStringLiteral("Enter a number") : QString(),
                       [this](const QString&) { submit(); }, {}, keypadPage);
  kc->addWidget(field_);
  const QSize key(S::key, S::key);
  // Only the add-to-call keypad is bound to the call: its keys go into the call as tones.
  keypad_ = components_.keypadGen(
      key, [this](const QString& k, bool longPress) { onKey(k, longPress); }, adding ? call_ : nullptr, keypadPage);
  kc->addWidget(keypad_, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->setSpacing(S::keypadGap * 2);
  row->addStretch(1);
  // The blank key has the size of the erase key on the other side, which keeps the action button
  // in the middle of the row.
  row->addWidget(components_.emptyButton(key, keypadPage));
  action_ = roundCallButton(QString::fromLatin1(adding ? S::callAsset : S::transferAsset), S::actionFill,
                            [this] { pressAction(); }, S::actionButton, S::actionRadius,
                            adding ? QStringLiteral("Add To call button") : QStringLiteral("Transfer button"), {},
                            keypadPage);
  row->addWidget(action_);
  InputPhoneNumberController* c = number_.get();
  row->addWidget(components_.clearButton(key, [c] { c->clear(); }, [c] { c->onBackspace(); }, keypadPage));
  row->addStretch(1);
  kc->addLayout(row);
  kc->addStretch(1);
  scroll->setWidget(keypadPage);
  pages_->addWidget(scroll);
  column->addWidget(pages_, 1);

  // The signals are connected after the whole sheet is built, because onTabChanged uses the field,
  // the search box and the pages.
  connect(tabs_, &SheetTabBar::currentChanged, this, [this](int i) { onTabChanged(i); });
  connect(searchText_, &TextController::textChanged, this, [this] { onSearchChanged(); });

  // Contacts are loaded right away. The colleague list waits for the timer below.
  if (ports_ && ports_->contacts)
    if (ContactListSource* s = ports_->contacts()) s->load();
  QPointer<AddOrTransferSheet> self(this);
  // The zero delay lets the constructor finish and the caller show the sheet first. If it is gone
  // or not visible by then, neither the colleague list nor the name search is asked for.
  opened_ = core::time::singleShot(core::time::Millis(0), this, [self] {
    if (!self || !self->isVisible() || !self->ports_) return;
    if (self->ports_->colleagues)
      if (ColleagueListSource* s = self->ports_->colleagues()) s->send(contacts::LoadTeammates{});
    if (self->mode_ == CallNavEnum::TRANSFER_CALL && self->ports_->contactNameSearch)
      self->ports_->contactNameSearch(QString());
  });
}

AddOrTransferSheet::~AddOrTransferSheet() {
  // A search still waiting is dropped with the sheet.
  debounce_.cancel();
  components_.cleanup();
}

int AddOrTransferSheet::currentTab() const { return tabs_->currentIndex(); }
void AddOrTransferSheet::selectTab(int index) { tabs_->setCurrentIndex(index); }

void AddOrTransferSheet::onTabChanged(int index) {
  // The newly shown list gets the current search text without delay, so it can't keep showing
  // results of an older search. The text is passed untrimmed here, unlike in onDebounce.
  const QString text = searchText_->text();
  if (index == 0) {
    // Focus leaves the number field when a list is shown, so that further typing does not land in
    // a hidden field.
    field_->clearFocus();
    if (ports_ && ports_->colleagues)
      if (ColleagueListSource* s = ports_->colleagues()) s->send(contacts::OnSearchTeammates{text});
  } else if (index == 1) {
    field_->clearFocus();
    if (ports_ && ports_->contacts)
      if (ContactListSource* s = ports_->contacts()) s->search(text);
  } else {
    field_->setFocus(Qt::OtherFocusReason);
  }
  search_->setVisible(index != 2);
  // The bound keeps index 2 from reading past the two hints.
  if (index < 2) search_->field()->setPlaceholderText(QString::fromLatin1(kHints[index]));
  pages_->setCurrentIndex(index);
}

void AddOrTransferSheet::onSearchChanged() {
  QPointer<AddOrTransferSheet> self(this);
  // The handle is stored so the destructor can cancel the wait. Text and tab are read when it
  // fires, not now, so a tab change in between sends the search to the list then on screen.
  debounce_ = core::time::singleShot(core::time::Millis(kSearchDebounceMs), this, [self] {
    if (self) self->onDebounce();
  });
}

void AddOrTransferSheet::onDebounce() {
  if (!ports_) return;
  // Trimming makes a text of spaces count as empty, which loads the plain list instead of
  // searching. On the colleague tab " ann " searches for "ann". On the keypad tab nothing is sent.
  const QString text = searchText_->text().trimmed();
  const int tab = currentTab();
  if (tab == 0 && ports_->colleagues) {
    if (ColleagueListSource* s = ports_->colleagues()) {
      if (text.isEmpty())
        s->send(contacts::LoadTeammates{});
      else
        s->send(contacts::OnSearchTeammates{text});
    }
  } else if (tab == 1 && ports_->contacts) {
    if (ContactListSource* s = ports_->contacts()) {
      if (text.isEmpty())
        s->load();
      else
        s->search(text);
    }
  }
}

void AddOrTransferSheet::onKey(const QString& key, bool longPress) {
  // Static, so both patterns are compiled once. A key without a digit, plus, hash or star is
  // ignored.
  static const QRegularExpression dialable(QStringLiteral("[\\+\\#\\*0-9]"));
  static const QRegularExpression zeros(QStringLiteral("^0{1,3}$"));
  if (!dialable.match(key).hasMatch()) return;
  const QString text = number_->text();
  // A long-pressed plus replaces an empty field or one to three zeros, and is otherwise appended:
  // "00" becomes "+", while "0000" becomes "0000+" and "12" becomes "12+".
  if (longPress && key == QStringLiteral("+") && (text.isEmpty() || zeros.match(text).hasMatch())) {
    number_->setText(QStringLiteral("+"));
    return;
  }
  number_->setText(text + key);
}

void AddOrTransferSheet::pressAction() {
  // A repeated click is dropped here, before a second action can be queued for the next frame.
  if (actionGuard_.isRedundantClick()) return;
  keypadAction(true);
}

void AddOrTransferSheet::submit() { keypadAction(false); }

void AddOrTransferSheet::keypadAction(bool fromButton) {
  if (!ports_) return;
  // The pointer and the number are copied into locals so that the delayed functions need not
  // capture the sheet, which may be closed before they run. The ports object itself must outlive
  // them.
  AddOrTransferPorts* ports = ports_;
  const QString number = number_->text();
  if (mode_ == CallNavEnum::ADD_TO_CALL) {
    if (ports->track) ports->track(QStringLiteral("Initiate Add To Call"), QStringLiteral("externalTab"));
    afterFrame([ports, number] {
      // An exception while building the participant or adding the call is logged and does not
      // leave the function, so the panel is dismissed in either case.
      try {
        Json input = Json::object();
        input["number"] = number.toStdString();
        if (ports->add2Call) ports->add2Call(models::Participant::makeCallParticipant(input));
      } catch (const std::exception& e) {
        loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
      }
      if (ports->dismissPanel) ports->dismissPanel();
    });
    return;
  }
  afterFrame([ports, number, fromButton] {
    // The transfer works on the newest entry of the call list; with no call left there
    // is nothing to transfer, and the sheet closes.
    CallPtr last = ports->lastCall ? ports->lastCall() : nullptr;
    // The list is asked when the frame has passed, not at the press, because the call may have
    // ended in between.
    if (!last) {
      loggers::printLine(QStringLiteral("Transfer: no call left to transfer"));
      if (ports->dismissPanel) ports->dismissPanel();
      return;
    }
    try {
      Json input = Json::object();
      input["number"] = number.toStdString();
      TransferCallDialogData data{last, models::Participant::makeCallParticipant(input), false, true, true};
      // The dialog gets the last call of the list rather than call_, which the sheet was opened
      // with.
      if (ports->showModal) ports->showModal(transferCallDialog(std::move(data), ports));
    } catch (const std::exception& e) {
      loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
    }
    // The button closes the panel once the dialog is asked for, even if that failed. After Enter
    // the panel stays open, except when no call was left above.
    if (fromButton && ports->dismissPanel) ports->dismissPanel();
  });
}

}  // namespace dial
