/*
 * Draws the details page from the holder's state and turns taps into events and port calls. The
 * constructor subscribes, draws the standing state, then adds the reset and the load. Each later
 * state goes through render, which condenses it to a Shape and rebuilds the whole body only when
 * that differs from the last one. A loaded call also sets off its recording and note loads, and
 * their outcome comes back through render. The holder is kept in a QPointer and checked before
 * use, because callbacks can run after it has gone.
 */
#include "features/call_details/presentation/pages/call_details_screen.h"

#include "components/app_bars.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/call_summary_widget.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "features/call_details/presentation/widgets/note_widget.h"
#include "features/call_details/presentation/widgets/notes_loader_widget.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "loggers/app_logger.h"
#include "resources/call_details_style.h"
#include "utils/formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

namespace {

const QString kInfoIcon = QStringLiteral("assets/images/ic_info32.svg");
const QString kPageSource = QStringLiteral("callDetails");

// Identifies a call for sendLoadsOnce. Id 7 with call id c1 and no interaction id gives "7|c1|",
// so the key changes if an interaction id turns up later.
QString noteKey(const entities::Call& c) { return c.id + u'|' + c.callId + u'|' + c.interactionId.value_or(QString()); }

}  // namespace

// One instance, created on the first call and returned by reference so it can be filled in place.
// A screen keeps its own copy of the ports it was given, so later changes do not reach a page
// already open.
CallDetailsScreenPorts& CallDetailsScreenPorts::program() {
  static CallDetailsScreenPorts ports;
  return ports;
}

// Despite its name this is an ordinary child widget placed in the page's layout, not a window of
// its own. The OK button runs onOk, for which the screen passes back().
CallDetailAccessDeniedDialog::CallDetailAccessDeniedDialog(std::function<void()> onOk, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("callDetailAccessDenied"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::deniedPadding, S::deniedPadding, S::deniedPadding, S::deniedPadding);
  row->setSpacing(S::deniedPadding / 2);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::icon(kInfoIcon, S::deniedIcon, S::deniedIcon, S::deniedInk, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(plainLabel(QStringLiteral("Access denied"), AppCallDetailsText::deniedTitle(), this));
  column->addWidget(plainLabel(QStringLiteral("You do not have permissions to view details for this call."),
                          AppCallDetailsText::deniedText(), this, true));
  AppButton* ok = AppButton::secondary(std::move(onOk), QStringLiteral("OK"));
  ok->setParent(this);
  ok->setObjectName(QStringLiteral("accessDeniedOk"));
  column->addWidget(ok, 0, Qt::AlignRight);
  row->addLayout(column, 1);
}

void CallDetailAccessDeniedDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::deniedBorder), 1));
  p.setBrush(ui::color(S::deniedGround));
  // The half-pixel inset centres the one-pixel pen inside the widget: a width of 100 is drawn from
  // 0.5 to 99.5, so no edge of the border is cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::cardRadius, S::cardRadius);
}

// Decides both the layout and the loads of a call. Queue calls that were not missed take the same
// path as direct calls.
bool CallDetailsScreen::isAbandonedQueueCall(const entities::Call& call) { return call.isQueueCall() && call.isMissed(); }

// Looks at the queue alone, so an answered queue call has the queue title over the direct call's
// sections.
QString CallDetailsScreen::titleOf(const entities::Call& call) {
  return call.isQueueCall() ? QStringLiteral("QUEUE CALL DETAILS") : QStringLiteral("CALL DETAILS");
}

// Subscribes before drawing, and draws before adding events, so a body stands by the time the load
// reports anything. The reset is added ahead of the load.
CallDetailsScreen::CallDetailsScreen(CallDetailsBloc& bloc, std::shared_ptr<CallDetailsArguments> arguments,
                                     CallDetailsScreenPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), arguments_(std::move(arguments)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("callDetailsScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  setPalette(pal);
  // directCall dereferences the arguments without a check, so they must never be null from here
  // on.
  if (!arguments_) arguments_ = std::make_shared<CallDetailsArguments>();
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  app_logger::Log::d(QStringLiteral("CallDetailsScreen CREATED -> ") + QString::number(quintptr(this), 16));
  bloc.listen(this, [this](const CallDetailsState& s) { render(s); });
  if (ports_.notes)
    ports_.notes->onNoteSaved(this, [this](const entities::Note& note) {
      // The note source may report a save after the holder has been destroyed.
      if (!bloc_) return;
      bloc_->add(LoadNoteFromNotesBottomSheetEvent{note});
      // A second note leaves the state as it was (the note is a field of the holder):
      // the section is drawn again from the holder's note.
      render(bloc_->state());
    });
  if (ports_.transcriptions)
    ports_.transcriptions->onTranscriptionRequested(this, [this](const QString& id) { answerTranscriptionRequest(id); });
  render(bloc.state());
  bloc.add(ResetCallSummaryEvent{});
  bloc.add(LoadCallDetailsEvent{arguments_});
  if (ports_.screen) ports_.screen(QStringLiteral("View Call Details"));
}

CallDetailsScreen::~CallDetailsScreen() {
  // Ended before the members are destroyed, because the voicemail coroutine awaits through this
  // lifetime's guard and uses bloc_ and ports_ when it resumes.
  lifetime_.end();
  app_logger::Log::d(QStringLiteral("CallDetailsScreen DISPOSED -> ") + QString::number(quintptr(this), 16));
}

// Shared by the app bar's back button and the access-denied banner. The reset is added before the
// pop, since popping the route may take this page down.
void CallDetailsScreen::back() {
  if (bloc_) bloc_->add(ResetCallDetailsEvent{});
  if (ports_.pop) ports_.pop();
}

// Prefers the summary's paragraphs, then the separately held transcription. An empty list counts
// as having none, and the summary holder is then asked to load the transcription by call id.
void CallDetailsScreen::answerTranscriptionRequest(const QString& callId) {
  if (!bloc_ || !ports_.transcriptions) return;
  if (!bloc_->callSummary.paragraphs.empty()) {
    ports_.transcriptions->updateTranscription(bloc_->callSummary.paragraphs);
  } else if (bloc_->transcriptionParagraphs && !bloc_->transcriptionParagraphs->empty()) {
    ports_.transcriptions->updateTranscription(*bloc_->transcriptionParagraphs);
  } else {
    ports_.transcriptions->loadTranscription(callId);
  }
}

// True only when all the holder's recording flags are set, a duration is known and the call has a
// voicemail address. These flags are fields of the holder, not of the state, so render puts the
// result in the Shape to notice when it flips.
bool CallDetailsScreen::voicemailPlayable(const entities::Call& call) const {
  return bloc_ && bloc_->isRecordingAvailable && bloc_->isUserCallRecordingEnabled && bloc_->isCompanyCallRecordingEnabled &&
         bloc_->hasAudioDuration && !call.vmRecordingUrl.value_or(QString()).isEmpty();
}

// render comes here again for each loaded state of the same call. Without the remembered key,
// every state change that a load causes would send the loads once more. Only the last call is
// remembered, and the caller must have checked bloc_.
void CallDetailsScreen::sendLoadsOnce(const entities::Call& call) {
  const QString key = noteKey(call);
  if (loadsSentFor_ == key) return;
  loadsSentFor_ = key;
  // An abandoned queue call has no recording or note section, so its voicemail is the one thing to
  // load, and only if it has an address.
  if (isAbandonedQueueCall(call)) {
    const QString url = call.vmRecordingUrl.value_or(QString());
    if (!url.isEmpty()) bloc_->add(LoadVMRecordingEvent{call.id, url});
    return;
  }
  // The two loads use different ids: the recording goes by id, the note by callId.
  bloc_->add(LoadCallRecordingEvent{call.id});
  bloc_->add(LoadCallNoteEvent{call.callId});
}

// Runs on each state change and also after a saved note. It works out what the sections would
// show, keeps the standing body if that is the same, and otherwise builds one new view for the
// status.
void CallDetailsScreen::render(const CallDetailsState& s) {
  if (!bloc_) return;
  // Only what changes the sections shown: a note fetched without text, or a duration
  // alone, leaves the cards (and the call-back button's wake-up) standing.
  const bool recording = bloc_->isUserCallRecordingEnabled && bloc_->isCompanyCallRecordingEnabled;
  const bool playable = s.call && voicemailPlayable(*s.call);
  // The values must stay in the order of Shape's fields. The note counts only while there is note
  // text: with hasNoteText false, isNoteFetched going from false to true leaves the last three
  // values at false, false and an empty note, so nothing is rebuilt.
  const Shape shape{s.status,
                    s.call,
                    s.errorMessage,
                    recording,
                    playable,
                    bloc_->hasNoteText,
                    bloc_->hasNoteText && bloc_->isNoteFetched,
                    bloc_->hasNoteText && bloc_->isNoteFetched ? bloc_->callNote : entities::Note{}};
  // Also true for a call in the initial status: its cards are drawn, but the loads wait for the
  // loaded status.
  const bool showsCall = s.call && s.status != CallDetailsStatus::loading && s.status != CallDetailsStatus::error &&
                         s.status != CallDetailsStatus::denied;
  // An error text belongs to the page only in the error state; the recording's does
  // not rebuild the cards.
  Shape key = shape;
  if (s.status != CallDetailsStatus::error) key.errorMessage.reset();
  // The check on body_ makes sure a view exists before the rebuild is skipped.
  if (shape_ && *shape_ == key && body_) {
    if (showsCall && s.status == CallDetailsStatus::loaded) sendLoadsOnce(*s.call);
    return;
  }
  shape_ = key;
  if (body_) {
    // Out of the page at once (a tap on it may still be running), deleted later.
    outer_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
    body_ = nullptr;
  }
  QWidget* view = nullptr;
  // showsCall is false for error and denied too, so these must be tested first. What then remains
  // without a call is either loaded, meaning not found, or still initial or loading, which gets
  // the spinner.
  if (s.status == CallDetailsStatus::error) {
    view = new QWidget(this);
    view->setObjectName(QStringLiteral("callDetailsError"));
    auto* c = new QVBoxLayout(view);
    QLabel* text = plainLabel(s.errorMessage.value_or(QStringLiteral("An error occurred")), AppCallDetailsText::error(), view, true);
    text->setObjectName(QStringLiteral("callDetailsErrorText"));
    text->setAlignment(Qt::AlignCenter);
    c->addStretch(1);
    c->addWidget(text);
    c->addStretch(1);
  } else if (s.status == CallDetailsStatus::denied) {
    view = new QWidget(this);
    view->setObjectName(QStringLiteral("callDetailsDenied"));
    auto* c = new QVBoxLayout(view);
    c->setContentsMargins(S::sideMargin, S::sideMargin, S::sideMargin, S::sideMargin);
    c->addWidget(new CallDetailAccessDeniedDialog([this] { back(); }, view));
    c->addStretch(1);
  } else if (!showsCall && s.status == CallDetailsStatus::loaded) {
    // Loaded without a call: the back end has no such call any more.
    view = new QWidget(this);
    view->setObjectName(QStringLiteral("callDetailsError"));
    auto* c = new QVBoxLayout(view);
    QLabel* text = plainLabel(QStringLiteral("This call could not be found."), AppCallDetailsText::error(), view, true);
    text->setObjectName(QStringLiteral("callDetailsErrorText"));
    text->setAlignment(Qt::AlignCenter);
    c->addStretch(1);
    c->addWidget(text);
    c->addStretch(1);
  } else if (!showsCall) {
    view = new QWidget(this);
    view->setObjectName(QStringLiteral("callDetailsLoading"));
    auto* c = new QVBoxLayout(view);
    c->addStretch(1);
    c->addWidget(new LoaderSpinner(view), 0, Qt::AlignCenter);
    c->addStretch(1);
  } else {
    view = loadedView(s);
  }
  body_ = view;
  outer_->addWidget(body_);
  // Comes last so that a render set off by these loads finds the new body and shape already in
  // place.
  if (showsCall && s.status == CallDetailsStatus::loaded) sendLoadsOnce(*s.call);
}

// Needs a state with a call. The reference serves only while the view is built; the callbacks copy
// the call or read it from the holder again.
QWidget* CallDetailsScreen::loadedView(const CallDetailsState& s) {
  const entities::Call& call = *s.call;
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("callDetailsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("callDetailsContent"));
  content->setAutoFillBackground(true);
  content->setPalette(palette());
  auto* page = new QVBoxLayout(content);
  page->setContentsMargins(0, 0, 0, S::sectionGap);
  page->setSpacing(0);
  // The two-line title scrolls with the page.
  auto* title = new QWidget;
  auto* lines = new QVBoxLayout(title);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  QLabel* heading = plainLabel(titleOf(call), AppCallDetailsText::title(), title);
  heading->setObjectName(QStringLiteral("callDetailsTitle"));
  heading->setAlignment(Qt::AlignCenter);
  lines->addWidget(heading);
  // A call without a creation time keeps the date line, with empty text.
  const QString date = call.createdAt ? utils::Formatter::dateTimeFormat(call.createdAt->toIso8601String(), true) : QString();
  QLabel* when = plainLabel(date, AppCallDetailsText::date(), title);
  when->setObjectName(QStringLiteral("callDetailsDate"));
  when->setAlignment(Qt::AlignCenter);
  lines->addWidget(when);
  KestrelioAppBar::Options bar;
  bar.backMode = true;
  bar.centreTitle = true;
  bar.titleView = title;
  bar.backAction = [this] { back(); };
  auto* appBar = new KestrelioAppBar(bar, content);
  appBar->setObjectName(QStringLiteral("callDetailsAppBar"));
  page->addWidget(appBar);
  auto* sections = new QWidget(content);
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  column->setSpacing(S::sectionGap);
  if (isAbandonedQueueCall(call)) {
    abandonedQueueCall(call, column, sections);
  } else {
    directCall(call, column, sections);
  }
  page->addWidget(sections);
  page->addStretch(1);
  // The scroll area takes ownership of content here, which was created without a parent. The
  // layout has to be set before this step for the content to be shown.
  scroll->setWidget(content);
  return scroll;
}

// Sections for direct calls and for queue calls that were not missed. A missed call gets neither a
// recording nor a note, leaving participant, insights and information.
void CallDetailsScreen::directCall(const entities::Call& call, QVBoxLayout* column, QWidget* parent) {
  // The callback gets its own guarded pointer instead of the page, so it does nothing once the
  // holder is gone.
  QPointer<CallDetailsBloc> holder = bloc_;
  column->addWidget(new CallParticipantWidget(call, arguments_->contactType, ports_.cards,
                                              [holder] {
                                                if (holder) holder->resetSummaryVariables();
                                              },
                                              parent));
  // Both settings are part of the Shape, so switching either one off takes the card away at the
  // next render.
  if (!call.isMissed() && bloc_->isUserCallRecordingEnabled && bloc_->isCompanyCallRecordingEnabled)
    column->addWidget(
        new CallRecordingWidget(*bloc_, CallRecordingWidget::kCallRecording, arguments_, ports_.sections, parent));
  column->addWidget(insights(call, parent));
  column->addWidget(new CallInformationWidget(call, ports_.cards, parent));
  if (!call.isMissed()) {
    // There are three outcomes: the fetched note, a loader while note text exists but has not been
    // fetched, and no section when there is no text.
    if (bloc_->hasNoteText && bloc_->isNoteFetched) {
      column->addWidget(new NoteWidget(bloc_->callNote, ports_.sections, parent));
    } else if (bloc_->hasNoteText) {
      column->addWidget(new NotesLoaderWidget(parent));
    }
  }
}

// Builds the callbacks of the summary card. They capture copies and a guarded holder but never
// this, so they do not depend on the page or on the state that the call came from.
QWidget* CallDetailsScreen::insights(const entities::Call& call, QWidget* parent) {
  QPointer<CallDetailsBloc> holder = bloc_;
  const CallCardPorts cards = ports_.cards;
  // Tracking is optional and happens before the holder is checked, so a tap is reported even if
  // the holder no longer exists.
  auto track = [cards](const QString& event) {
    if (cards.track) cards.track(event, kPageSource);
  };
  CallSummaryActions actions;
  actions.requestSummary = [holder, call, track] {
    track(QStringLiteral("View Call Summary"));
    SummaryRequest request;
    request.id = call.id;
    request.checkStatus = false;
    // A call without a contact mapping, or with one that lacks an id, sends an empty contact id.
    request.contactId = call.contactMapping ? call.contactMapping->contactId.value_or(QString()) : QString();
    if (holder) holder->add(RequestCallSummaryEvent{request, false});
  };
  actions.transcription = [holder, call, track] {
    track(QStringLiteral("View Transcription"));
    if (holder) holder->add(OnOpenTranscriptionBottomSheet{call});
  };
  actions.historicalSummaries = [holder, call, track] {
    track(QStringLiteral("View Historical Summary"));
    if (holder) holder->add(OnOpenHistoricalSummaryBottomSheet{call});
  };
  return new CallSummaryWidget(*bloc_, call, std::move(actions), ports_.sections, parent);
}

void CallDetailsScreen::abandonedQueueCall(const entities::Call& call, QVBoxLayout* column, QWidget* parent) {
  // Worked out once so that the recording card and the transcription link agree within one build.
  const bool playable = voicemailPlayable(call);
  column->addWidget(new CallInformationWidget(call, ports_.cards, parent));
  if (playable)
    column->addWidget(
        new CallRecordingWidget(*bloc_, CallRecordingWidget::kVoicemailRecording, arguments_, ports_.sections, parent));
  auto* transcription = new QWidget(parent);
  transcription->setObjectName(QStringLiteral("voicemailTranscription"));
  auto* c = new QVBoxLayout(transcription);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(S::headingGap);
  QLabel* heading = plainLabel(QStringLiteral("Transcription"), AppCallDetailsText::heading(), transcription);
  c->addWidget(heading);
  auto* link = new DetailsLink(QStringLiteral("View Transcription"), playable, [this] { openVoicemailTranscription(); },
                               transcription);
  link->setObjectName(QStringLiteral("viewTranscriptionLink"));
  c->addWidget(link, 0, Qt::AlignLeft);
  column->addWidget(transcription);
}

// Checks everything again at the time of the tap, because the holder's flags and call may have
// changed since the link was built.
void CallDetailsScreen::openVoicemailTranscription() {
  if (!bloc_ || !bloc_->state().call) return;
  // Copied, since the state may be replaced while the fetch is under way.
  const entities::Call call = *bloc_->state().call;
  if (!voicemailPlayable(call)) return;
  core::spawn(fetchVoicemailTranscription(call), "CallDetailsScreen voicemail transcription");
}

// Takes the call by value so the coroutine owns it across the wait; a reference could dangle by
// the time it resumes.
QCoro::Task<> CallDetailsScreen::fetchVoicemailTranscription(entities::Call call) {
  // Taken before the first wait, while the screen is certain to exist.
  auto alive = lifetime_.guard();
  std::optional<QString> text;
  // A missing interaction id is passed as an empty string. Without the port there is no wait and
  // the text stays unset.
  if (ports_.fetchQueueVoicemail) text = co_await alive(ports_.fetchQueueVoicemail(call.interactionId.value_or(QString())));
  entities::Call::Changes changes;
  changes.vmTranscriptions = text;
  entities::Call copy = call.copyWith(changes);
  // copyWith keeps the old text when none came back; none means none.
  if (!text) copy.vmTranscriptions.reset();
  // Checked again because the holder may have gone during the wait. The event is sent even when no
  // text came back.
  if (bloc_) bloc_->add(OnOpenVoicemailTranscriptionBottomSheet{copy});
}

}  // namespace call_details
