/*
 * Builds the keypad page and swaps it for a call view as new call states arrive. The keypad is
 * built once and stays in the stack, while a call view is made afresh for each changed state and
 * deleted when it is replaced. Typed text goes through the number controller to a delayed name
 * search, or through a participant record to the call port. DialPadRoot puts the page into a tab
 * and can hand it back intact when the tab goes.
 */
#include "features/dial/presentation/pages/dial.h"

#include "components/number_input.h"
#include "components/style.h"
#include "components/tween.h"
#include "entities/teammate.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "loggers/app_logger.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <exception>
#include <map>

namespace dial {

// The stamps stand in for callState, which is not compared here. The participant counts are
// checked before the loop, so one index is valid in both lists. entity is compared beside the JSON
// form.
bool operator==(const DialPageState& a, const DialPageState& b) {
  if (!(a.facts == b.facts) || a.hasCall != b.hasCall || a.contactName != b.contactName ||
      a.stampMicros != b.stampMicros || a.stampSequence != b.stampSequence ||
      a.participants.size() != b.participants.size())
    return false;
  for (size_t i = 0; i < a.participants.size(); ++i)
    if (a.participants[i].toJson() != b.participants[i].toJson() || a.participants[i].entity != b.participants[i].entity)
      return false;
  return true;
}

namespace {

// Shown under a grey call button: the link to the phone server or the network is down.
constexpr const char* kNoConnectionText = "No connection to the phone server";

// One line of plain text centred under the field or the keypad, of a fixed height.
QLabel* centredLine(const QString& name, const AppTextStyle& style, int height, QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(name);
  // Keeps a contact name that contains markup on screen as typed, where automatic detection could
  // render it as rich text.
  line->setTextFormat(Qt::PlainText);
  line->setFont(ui::font(style));
  QPalette p = line->palette();
  p.setColor(QPalette::WindowText, ui::color(style.color));
  line->setPalette(p);
  line->setAlignment(Qt::AlignCenter);
  line->setFixedHeight(height);
  return line;
}

std::map<DialViewKind, DialViewRegistry::Builder>& registry() {
  // Created on first use, so a view may be registered during static initialisation in any order.
  static std::map<DialViewKind, DialViewRegistry::Builder> r;
  return r;
}

QWidget* placeholder(DialViewKind kind, QWidget* parent) {
  auto* label = ui::styledLabel(viewName(kind), AppHomeText::placeholderTitle(), parent);
  label->setObjectName(QStringLiteral("placeholder_") + viewName(kind));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// A second registration for the same kind replaces the first.
void DialViewRegistry::registerView(DialViewKind kind, Builder builder) { registry()[kind] = std::move(builder); }
void DialViewRegistry::unregisterView(DialViewKind kind) { registry().erase(kind); }

// A registered builder goes first. An empty builder or one that returns null falls through to the
// built-in connecting view or the placeholder, so the caller gets a widget in each case.
QWidget* DialViewRegistry::build(DialViewKind kind, const DialPageState& state, Tween* ring, QWidget* parent) {
  auto it = registry().find(kind);
  if (it != registry().end() && it->second) {
    if (QWidget* w = it->second(state, ring, parent)) return w;
  }
  if (kind == DialViewKind::deskPhoneCallConnecting) return new DeskPhoneCallConnecting(state.participants, ring, parent);
  return placeholder(kind, parent);
}

DialPadWidget::DialPadWidget(DialPagePorts ports, QWidget* parent)
    : QWidget(parent), ports_(std::move(ports)), numberController_(std::make_unique<InputPhoneNumberController>()) {
  setObjectName(QStringLiteral("DialPadWidget"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);
  // Must come before dialPad(), which reads the live feed through this pointer.
  if (!ports_.dial) ports_.dial = &DialPorts::program();
  // The ring turns once per 3 s cycle.
  animationController_ = new Tween(AppDialStyle::ringCycleMs, QEasingCurve::Linear, this);
  stack_ = new QStackedLayout(this);
  dialPadView_ = dialPad();
  stack_->addWidget(dialPadView_);
  // After the first frame the field takes the focus; the name under it is reset now.
  QPointer<DialPadWidget> self(this);
  // A zero delay runs the callback once control is back in the event loop. Focus set here in the
  // constructor would come before the page is shown.
  firstFrame_ = core::time::singleShot(core::time::Millis(0), this, [self] {
    if (self && self->numberField_) self->numberField_->setFocus(Qt::OtherFocusReason);
  });
  if (ports_.searchName) ports_.searchName(QString());
  connect(numberController_.get(), &InputPhoneNumberController::changed, this,
          &DialPadWidget::numberControllerListener);
  if (ports_.currentUser) currentUser_ = ports_.currentUser();
}

// The pending search is cancelled and the controller disconnected first, so that nothing in the
// later steps can start a new search on a page being destroyed. Standard exceptions are caught and
// logged because one leaving a destructor would end the program.
DialPadWidget::~DialPadWidget() {
  try {
    nameSearchDebounce_.cancel();
    disconnect(numberController_.get(), nullptr, this, nullptr);
    if (numberField_) numberField_->clearFocus();
    animationController_->stop();
    keypad_.cleanup();
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("DialPadWidget: Error during disposal: ") + QString::fromUtf8(e.what()));
  }
}

QWidget* DialPadWidget::currentViewWidget() const { return view_ == DialViewKind::dialPad ? dialPadView_ : callView_; }

void DialPadWidget::numberControllerListener() {
  QPointer<DialPadWidget> self(this);
  // The number is read when the timer fires, not when the change came in, so the search gets the
  // text as it stands after the 400 ms.
  nameSearchDebounce_ = core::time::singleShot(kNameSearchDebounce, this, [self] {
    if (self && self->ports_.searchName) self->ports_.searchName(self->numberController_->numericNumber());
  });
}

void DialPadWidget::onKeypadKey(const QString& key) { numberController_->onKeypadKey(key); }

Json DialPadWidget::participantFor(const QString& text) const {
  try {
    // "5551234" has 7 characters and is treated as a phone number; "1042" has 4 and becomes a
    // teammate record with that extension.
    if (text.size() > 6) return models::Participant::makeCallParticipant(Json{{"number", text.toStdString()}}, text);
    entities::Teammate mate;
    mate.id = QString();
    // A name is used only while the latest state is a name search result; in other states the
    // first name stays empty.
    const bool named = callState_ && callState_->facts.kind == DialStateKind::ContactNameSearchedState;
    mate.firstName = named ? callState_->contactName : QString();
    mate.lastName = QString();
    mate.email = QString();
    // A missing user and a user with an empty role both give "AGENT".
    mate.role = currentUser_ && !currentUser_->role.isEmpty() ? currentUser_->role : QStringLiteral("AGENT");
    mate.extension = text;
    // Taken once and copied, so both times are exactly equal.
    mate.createdAt = core::DateTime::now();
    mate.updatedAt = mate.createdAt;
    mate.presence = Json{{"status", "NONE"}};
    return models::Participant::makeCallParticipant(mate);
  } catch (const std::exception& e) {
    // An empty field or a number the rules cannot put in dialling form still goes
    // to the call state machine, which tells the user.
    app_logger::Log::e(QStringLiteral("DialPadWidget: participant for the typed number: ") + QString::fromUtf8(e.what()));
    return Json{{"number", text.toStdString()}};
  }
}

void DialPadWidget::handleMakeCall(const QString& text) {
  if (ports_.makeCall) ports_.makeCall(participantFor(text));
}

QWidget* DialPadWidget::dialPad() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("dialPad"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topPadding_ = new QWidget(view);
  topPadding_->setFixedHeight(ports_.dial && ports_.dial->liveFeed && ports_.dial->liveFeed->isAdjustTopPadding()
                                  ? AppDialStyle::liveFeedTopPadding
                                  : 0);
  column->addWidget(topPadding_);
  if (ports_.phoneNumbers) {
    // Asked for here rather than read from currentUser_, which the constructor fills only after
    // this method has returned.
    auto user = ports_.currentUser ? ports_.currentUser() : std::nullopt;
    column->addWidget(new CallerIdLine(*ports_.phoneNumbers, user, ports_.callerId, view));
  }
  // The callbacks below hold this guarded pointer, so one that runs after the page is gone does
  // nothing.
  QPointer<DialPadWidget> self(this);
  numberField_ = numberInput(numberController_.get(), QStringLiteral("Enter a number"),
                             [self](const QString& text) {
                               if (self) self->handleMakeCall(text);
                             },
                             [] {}, view);
  column->addWidget(numberField_);
  nameLine_ = centredLine(QStringLiteral("nameLine"), AppDialText::name(), AppDialStyle::nameLineHeight, view);
  nameLine_->hide();
  column->addWidget(nameLine_);
  column->addStretch(1);

  // The keypad block.
  const QSize key(AppDialStyle::keyWidth, AppDialStyle::keyHeight);
  column->addWidget(keypad_.keypadGen(key, [self](const QString& k, bool) {
    if (self) self->onKeypadKey(k);
  }, nullptr, view), 0, Qt::AlignHCenter);
  // Both spacers start at zero; layoutSpacers() sets their height when the page is resized.
  tallSpacerTop_ = new QWidget(view);
  tallSpacerTop_->setFixedHeight(0);
  column->addWidget(tallSpacerTop_);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(keypad_.emptyButton(key, view));
  auto* call = new CallButton(CallType::Normal, [self] {
    // The button dials the text as it is at the click, through the same path as the field's own
    // submit callback.
    if (self) self->handleMakeCall(self->numberController_->text());
  }, view);
  row->addWidget(call);
  row->addWidget(keypad_.clearButton(
      key,
      [self] {
        if (!self) return;
        self->numberController_->setText(QString());
        // The click may have taken the focus from the field; giving it back lets the user go on
        // typing.
        self->numberField_->setFocus();
      },
      [self] {
        if (!self) return;
        self->numberController_->onClearKeyPress();
        self->numberField_->setFocus();
      },
      view));
  row->addStretch(1);
  column->addLayout(row);
  // The grey of the button alone is easy to miss: say why no call can go out. The
  // line keeps its height when empty, so the keypad does not move.
  connectionLine_ = centredLine(QStringLiteral("connectionLine"), AppDialText::connectionLine(),
                                AppDialStyle::connectionLineHeight, view);
  column->addWidget(connectionLine_);
  const auto showConnection = [line = QPointer<QLabel>(connectionLine_)](const CallButtonState& state) {
    if (!line) return;
    line->setText(state == CallButtonState::CallButtonDisabled ? QString::fromLatin1(kNoConnectionText) : QString());
  };
  // Filled from the button's present state first, so the line is right before any later change is
  // reported.
  showConnection(call->bloc().state());
  call->bloc().listen(connectionLine_, showConnection);
  tallSpacerBottom_ = new QWidget(view);
  tallSpacerBottom_->setFixedHeight(0);
  column->addWidget(tallSpacerBottom_);
  column->addStretch(1);
  column->addSpacing(AppDialStyle::bottomGap);
  return view;
}

// Measures the whole window, not the page, and falls back to the page's own height. A height
// exactly at the limit still gives no spacer; above it both get the same share, cut to whole
// pixels.
void DialPadWidget::layoutSpacers() {
  const int h = window() ? window()->height() : height();
  const int spacer = h > AppDialStyle::tallWindow ? int(h * AppDialStyle::tallSpacerFraction) : 0;
  if (tallSpacerTop_) tallSpacerTop_->setFixedHeight(spacer);
  if (tallSpacerBottom_) tallSpacerBottom_->setFixedHeight(spacer);
}

void DialPadWidget::resizeEvent(QResizeEvent* event) {
  layoutSpacers();
  QWidget::resizeEvent(event);
}

void DialPadWidget::setState(const DialPageState& state) {
  if (callState_ && *callState_ == state) return;  // nothing to redraw
  ++builds_;
  // The field is cleared from the event loop, not during this call. Each clearing needs a timer
  // that stays alive until it fires, so afterFrame_ holds them and drops the finished ones before
  // adding another.
  if (clearsNumberField(state.facts.kind)) {
    QPointer<DialPadWidget> self(this);
    std::erase_if(afterFrame_, [](const core::time::Timer& t) { return !t.isActive(); });
    afterFrame_.push_back(core::time::singleShot(core::time::Millis(0), this, [self] {
      if (self) self->numberController_->setText(QString());
    }));
  }
  // Must be stored before showView(), which dereferences callState_ to build the view.
  callState_ = state;
  app_logger::Log::d(QStringLiteral("Dial: LayoutBuilder rebuilding with state: ") + kindName(state.facts.kind));
  const bool named = state.facts.kind == DialStateKind::ContactNameSearchedState;
  nameLine_->setVisible(named);
  nameLine_->setText(named ? state.contactName : QString());
  showView(chooseDialView(state.facts));
}

void DialPadWidget::showView(DialViewKind kind) {
  if (kind == DialViewKind::dialPad) {
    // Going back to the keypad discards the call view but reuses dialPadView_, so its widgets and
    // the typed number are kept unless the state also asks for clearing.
    if (callView_) {
      stack_->removeWidget(callView_);
      // Deletion waits for the event loop, because the state change may have been started by a
      // signal from this very view.
      callView_->deleteLater();
      callView_ = nullptr;
    }
    animationController_->stop();
    stack_->setCurrentWidget(dialPadView_);
    view_ = kind;
    return;
  }
  // Only the views with a turning ring start it again.
  animationController_->stop();
  // Built even when the kind is the same as before, so changed participants or other data reach
  // the screen. Any state a view keeps in itself is lost at that point.
  QWidget* next = DialViewRegistry::build(kind, *callState_, animationController_, this);
  next->setProperty("dialView", viewName(kind));
  if (callView_) {
    stack_->removeWidget(callView_);
    callView_->deleteLater();
  }
  callView_ = next;
  stack_->addWidget(callView_);
  stack_->setCurrentWidget(callView_);
  view_ = kind;
}

DialPadRoot::DialPadRoot(DialPagePorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DialPadRoot"));
  app_logger::Log::d(QStringLiteral("DialPadRoot CREATED -> ") + QString::number(quintptr(this)));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The page is a child of this root and is deleted with it, unlike a kept page.
  dialPad_ = new DialPadWidget(std::move(ports), this);
  l->addWidget(dialPad_.data());
}

// The kept page must not be null, as it is used at once. The root hosts it without taking over its
// lifetime.
DialPadRoot::DialPadRoot(DialPadWidget* keptPage, QWidget* parent) : QWidget(parent), dialPad_(keptPage), kept_(true) {
  setObjectName(QStringLiteral("DialPadRoot"));
  app_logger::Log::d(QStringLiteral("DialPadRoot CREATED -> ") + QString::number(quintptr(this)));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // Takes the page away from an earlier root if it still has one; that root's destructor then sees
  // another parent and leaves it alone.
  dialPad_->setParent(this);
  l->addWidget(dialPad_.data());
  // Changing a widget's parent hides it, so it has to be shown again.
  dialPad_->show();
}

DialPadRoot::~DialPadRoot() {
  // A newer root may hold the page already (the keypad shown again while it was
  // on screen): then it is not ours to hide.
  if (kept_ && dialPad_ && dialPad_->parentWidget() == this) {
    dialPad_->hide();
    // Without a parent the page is no longer among the children that the QWidget destructor
    // deletes. It is hidden first, so it does not turn into a window of its own.
    dialPad_->setParent(nullptr);
  }
}

}  // namespace dial
