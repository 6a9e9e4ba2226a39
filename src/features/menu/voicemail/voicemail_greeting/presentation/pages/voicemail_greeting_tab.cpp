/*
 * Draws the greeting settings from the bloc's state and sends the user's actions back to it as
 * events. Each stateChanged runs render(), which either adjusts the blur layer and the action
 * buttons in place or builds a new body for the scroll area and drops the old one. What was drawn
 * last is kept in shown_, shownLoading_ and shownRecorder_, and these decide between the two
 * paths. The text controller belongs to the tab and so outlives the bodies. Deletion is the one
 * action that waits for a confirmation before its event is sent.
 */
#include "features/menu/voicemail/voicemail_greeting/presentation/pages/voicemail_greeting_tab.h"

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_input.h"
#include "components/app_switch.h"
#include "components/blur_layer.h"
#include "components/recorder/recorder.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "resources/voicemail_drop_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace voicemail_greeting {

namespace S = VoicemailPageStyle;

namespace {

QLabel* text(const QString& t, const AppTextStyle& style, QWidget* parent, const char* name) {
  auto* l = ui::styledLabel(t, style, parent, true);
  // Plain text keeps Qt from reading markup into a label's string.
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// These strings must stay equal to the titles in kindItems(), because buildLoaded() hands the
// result to the dropdown as its current value. eNone matches no item and falls through to the
// empty string.
QString kindLabel(EVoicemailVariant v) {
  switch (v) {
    case EVoicemailVariant::eMessage: return QStringLiteral("Text to speech");
    case EVoicemailVariant::eUpload: return QStringLiteral("Upload voicemail");
    case EVoicemailVariant::eRecord: return QStringLiteral("Record voicemail");
    case EVoicemailVariant::eNone: break;
  }
  return QString();
}

}  // namespace

const QList<::DropdownItemModel>& VoicemailGreetingTab::kindItems() {
  // The ids equal the positions, and the dropdown's int travels on as selectedVariantIndex, so
  // reordering the items changes which kind a choice selects.
  static const QList<::DropdownItemModel> items = {{QStringLiteral("Text to speech"), QStringLiteral("0")},
                                                 {QStringLiteral("Upload voicemail"), QStringLiteral("1")},
                                                 {QStringLiteral("Record voicemail"), QStringLiteral("2")}};
  return items;
}

VoicemailGreetingTab::VoicemailGreetingTab(VoicemailGreetingBloc* bloc, voicemail_drop::VoicemailPagePorts ports,
                                           QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("VoicemailGreetingTab"));
  // Owned by the tab, not by the body, so the text survives when render() replaces the input that
  // shows it.
  message_ = new TextController(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);
  // Connected before the first render(), which draws the state the bloc already has. Without a
  // bloc the tab stays an empty scroll area.
  if (bloc_) connect(bloc_, &VoicemailGreetingBloc::stateChanged, this, &VoicemailGreetingTab::render);
  render();
}

VoicemailGreetingTab::~VoicemailGreetingTab() {
  // The layer was created on the window, so it has to be removed here or it could stay there after
  // the tab is gone. The pointer is null if the window has already deleted it.
  if (blur_) blur_->deleteLater();
}

// Can be called on every render: a second true finds blur_ set and a second false finds it null,
// so neither does anything.
void VoicemailGreetingTab::showBlur(bool on) {
  if (on && !blur_ && window()) {
    blur_ = new BlurLayer(window(), S::blurSigma);
    blur_->show();
    blur_->raise();
    // Takes the keyboard focus away from the control that had it while the setting is saved.
    blur_->setFocus();
  } else if (!on && blur_) {
    blur_->hide();
    blur_->deleteLater();
    blur_ = nullptr;
  }
}

void VoicemailGreetingTab::render() {
  if (!bloc_) return;
  const VoicemailGreetingState state = bloc_->state();
  // Points into the local copy above, so it is valid only within this call; what must last is
  // copied to shown_.
  const auto* loaded = std::get_if<VoicemailGreetingLoadedState>(&state);
  const bool loading = std::holds_alternative<VoicemailGreetingLoadingState>(state);
  // Typed text reaches the bloc through TTSMessageChangedEvent and comes back equal, so it is not
  // written into the input again. Only a text that the bloc itself changed is set.
  if (message_->text() != bloc_->messageText()) message_->setText(bloc_->messageText());
  // Must come before the early returns below, since a change of the saving flag alone takes the
  // first of them.
  showBlur(loaded && loaded->isSavingSetting);
  // Only the saving flag or a button's state changed: the body, its text input (with
  // its focus) and its recorder (whose going would delete the recording) stay.
  if (loaded && shown_ && shownRecorder_ == bloc_->recorderBloc()) {
    // Blanks the three fields that need no new body on copies of both states, then compares the
    // rest. If only canGenerate went from false to true, a equals b and just the button is
    // refreshed; if audioLink also changed, they differ and the body is rebuilt.
    VoicemailGreetingLoadedState a = *loaded, b = *shown_;
    a.isSavingSetting = b.isSavingSetting = false;
    a.canGenerate = b.canGenerate = false;
    a.isAudioRecorded = b.isAudioRecorded = false;
    if (a == b) {
      // Stores the real flags, not the blanked copies, so shown_ remains the state last drawn.
      shown_ = *loaded;
      fillGenerate(loaded->canGenerate);
      fillRecordSave(loaded->isAudioRecorded);
      return;
    }
  }
  // Skips a repeat of the same state without settings. At construction InitialState also ends
  // here, as both flags are false and shown_ is empty, so nothing is drawn until another state
  // comes.
  if (!loaded && shownLoading_ == loading && !shown_) return;
  shown_ = loaded ? std::optional(*loaded) : std::nullopt;
  shownLoading_ = loading;
  // Remembered apart from the state, because a new recorder needs a new view even when all the
  // fields are equal.
  shownRecorder_ = bloc_->recorderBloc();

  // Has no parent yet; setWidget() at the end gives it to the scroll area.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("content"));
  fillBackground(content, S::pageBackground);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap);
  col->setSpacing(S::fieldGap);
  if (loading) {
    col->addStretch(1);
    auto* spinner = new LoaderSpinner(content);
    spinner->setObjectName(QStringLiteral("loading"));
    col->addWidget(spinner, 0, Qt::AlignCenter);
    col->addStretch(1);
  } else {
    col->addWidget(text(QStringLiteral("SETTINGS"), S::heading(), content, "settingsTitle"));
    col->addWidget(text(QStringLiteral("Automatically forward voicemail messages to your Email"), S::body(), content, "settingsText"));
    auto* row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("Voicemail-to-Email"), S::label(), content, "toEmailLabel"), 1);
    // Without loaded settings the headings appear alone, since there is no known value for the
    // switch to show.
    if (loaded) {
      auto* sw = new AppSwitch(loaded->voicemailToEmailEnabled, true, [this](bool v) {
        if (ports_.track) ports_.track(QStringLiteral("Toggle OnVoicemailToEmail"), Json{{"toggleStatus", v}});
        if (bloc_) bloc_->add(ToggleVoicemailToEmailEvent{v});
      }, content);
      sw->setObjectName(QStringLiteral("toEmailSwitch"));
      row->addWidget(sw);
    }
    col->addLayout(row);
    col->addSpacing(S::sectionGap);
    col->addWidget(text(QStringLiteral("VOICEMAIL SETUP"), S::heading(), content, "setupTitle"));
    if (loaded) buildLoaded(*loaded, col, content);
    col->addStretch(1);
  }
  // setWidget() would delete the previous body at once. Taking it out first and using
  // deleteLater() matters because this render may have been started by an event from a control
  // inside that body, whose handler is still running.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(content);
}

void VoicemailGreetingTab::fillGenerate(bool canGenerate) {
  if (!generateSlot_) return;
  if (QWidget* old = generateButton_) {
    if (old->property("kqEnabled").toBool() == canGenerate) return;
    old->hide();
    old->deleteLater();
  }
  // Stays empty when generating is not possible, so the button is made without an action.
  ButtonAction generate;
  if (canGenerate) generate = [this] {
    if (ports_.track) ports_.track(QStringLiteral("Click OnGenerateAndSave Voicemail"), Json::object());
    if (bloc_) bloc_->add(GenerateTTSEvent{});
  };
  auto* button = AppButton::primary(generate, QStringLiteral("Generate and Save"));
  button->setObjectName(QStringLiteral("generateAndSave"));
  // Records which form of the button was built, for the comparison in a later call.
  button->setProperty("kqEnabled", canGenerate);
  button->setParent(generateSlot_);
  generateButton_ = button;
  generateSlot_->layout()->addWidget(button);
}

void VoicemailGreetingTab::fillRecordSave(bool isAudioRecorded) {
  if (!recordSaveSlot_) return;
  if (QWidget* old = recordSaveButton_) {
    if (old->property("kqEnabled").toBool() == isAudioRecorded) return;
    old->hide();
    old->deleteLater();
  }
  AppButton::PrimaryOptions po;
  po.size = ButtonSize::small;
  ButtonAction save;
  // Until a recording is finished, Save is made with an empty action and sends nothing.
  if (isAudioRecorded) save = [this] {
    if (bloc_) bloc_->add(SaveRecordedAudioEvent{});
  };
  auto* button = AppButton::primary(save, QStringLiteral("Save"), po);
  button->setObjectName(QStringLiteral("saveRecording"));
  button->setProperty("kqEnabled", isAudioRecorded);
  button->setParent(recordSaveSlot_);
  recordSaveButton_ = button;
  recordSaveSlot_->layout()->addWidget(button);
}

void VoicemailGreetingTab::addPlayer(const QString& link, QVBoxLayout* col, QWidget* content) {
  col->addWidget(voicemail_drop::makeDropPlayer(ports_, link, true, content));
  auto* del = new QPushButton(QStringLiteral("Delete"), content);
  del->setObjectName(QStringLiteral("deleteGreeting"));
  del->setFlat(true);
  del->setCursor(Qt::PointingHandCursor);
  ui::applyTextStyle(del, S::deleteAction());
  del->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 4px 0; color: %1; }")
                         .arg(ui::color(S::deleteInk).name()));
  // The link is copied into the handler, so a click deletes the greeting this player was made for,
  // whatever the state holds by then.
  connect(del, &QPushButton::clicked, this, [this, link] { core::spawn(deleteGreeting(link), "greeting delete"); });
  col->addWidget(del, 0, Qt::AlignLeft);
}

// Takes the link by value, because the coroutine outlives the click that started it and needs its
// own copy after the wait.
QCoro::Task<> VoicemailGreetingTab::deleteGreeting(QString link) {
  // The tab may be destroyed while the question is open; this guard is tested before any member is
  // used again.
  QPointer<VoicemailGreetingTab> self(this);
  if (ports_.track) ports_.track(QStringLiteral("Click OnDeleteVoicemail"), Json::object());
  // A local copy lives in the coroutine's frame, so the function is not destroyed together with
  // the tab during the wait. Without a confirm function nothing is deleted.
  const auto confirm = ports_.confirmDelete;
  if (!confirm) co_return;
  const QString question = QStringLiteral("Are you sure you want to delete Voicemail?");
  const bool yes = co_await confirm(window(), question);
  // A "no" ends here, with the cached copy and the greeting both untouched.
  if (!self || !yes) co_return;
  if (ports_.removeCachedCopy) ports_.removeCachedCopy(QStringLiteral("VoicemailGreetingTab"), link);
  if (bloc_) bloc_->add(DeleteVoicemailGreetingEvent{});
}

void VoicemailGreetingTab::buildLoaded(const VoicemailGreetingLoadedState& s, QVBoxLayout* col, QWidget* content) {
  AppDropdown::Options o;
  o.hint = QStringLiteral("Text to speech");
  o.items = kindItems();
  o.value = kindLabel(s.selectedVariant);
  o.onChanged = [this](int i) {
    if (ports_.track) ports_.track(QStringLiteral("Change OnVoicemailSetup"), Json::object());
    if (bloc_) bloc_->add(SelectVoicemailGreetingVariantEvent{i});
  };
  auto* dd = new AppDropdown(o, content);
  dd->setObjectName(QStringLiteral("kindDropdown"));
  col->addWidget(dd);
  col->addSpacing(S::fieldGap);
  // Either link counts as an existing greeting. For recording and upload it decides between the
  // tools for making one and the player; for text it only adds the player.
  const bool noLink = s.greetingUrl.isEmpty() && s.audioLink.isEmpty();
  switch (s.selectedVariant) {
    case EVoicemailVariant::eRecord: {
      col->addWidget(text(QStringLiteral("VOICEMAIL RECORDING"), S::heading(), content, "bodyTitle"));
      if (noLink) {
        recorder::RecorderBloc* rec = bloc_ ? bloc_->recorderBloc() : nullptr;
        if (rec) {
          // The view's callback can outlive the recorder, which belongs to the bloc's side, so it
          // is held weakly and tested before use.
          QPointer<recorder::RecorderBloc> r = rec;
          auto* view = new recorder::Recorder(
              rec,
              [this, r] {
                // The recorder is asked to stop before the bloc is told that a recording was made.
                if (r) r->add(recorder::RecorderStopEvent{});
                if (bloc_) bloc_->add(AudioRecordedEvent{});
              },
              [track = ports_.track](const QString& e) {
                if (track) track(e, Json::object());
              },
              content);
          view->setObjectName(QStringLiteral("recorder"));
          col->addWidget(view);
        }
        auto* line = new QFrame(content);
        line->setFixedHeight(1);
        fillBackground(line, S::divider);
        col->addWidget(line);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(S::buttonGap);
        // A fixed place in the row: fillRecordSave() can exchange the button inside it without
        // touching Cancel or the recorder.
        recordSaveSlot_ = new QWidget(content);
        // A layout constructed with a widget installs itself there and is owned by it;
        // fillRecordSave() then reaches it through layout().
        new QHBoxLayout(recordSaveSlot_);
        recordSaveSlot_->layout()->setContentsMargins(0, 0, 0, 0);
        fillRecordSave(s.isAudioRecorded);
        buttons->addWidget(recordSaveSlot_);
        AppButton::SecondaryOptions so;
        so.size = ButtonSize::small;
        // Unlike Save, Cancel has its action whether or not a recording is finished.
        auto* cancel = AppButton::secondary([this] {
          if (bloc_) bloc_->add(DeleteRecordedFileEvent{});
        }, QStringLiteral("Cancel"), so);
        cancel->setObjectName(QStringLiteral("cancelRecording"));
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        col->addLayout(buttons);
      } else {
        addPlayer(s.greetingUrl.isEmpty() ? s.audioLink : s.greetingUrl, col, content);
      }
      break;
    }
    case EVoicemailVariant::eUpload: {
      col->addWidget(text(QStringLiteral("VOICEMAIL CONTENT"), S::heading(), content, "bodyTitle"));
      if (noLink) {
        auto* upload = AppButton::iconButton(QString::fromLatin1(S::uploadIcon), [this] {
          if (ports_.track) ports_.track(QStringLiteral("Click OnUploadAndSave Voicemail"), Json::object());
          if (bloc_) bloc_->add(PickAudioFileEvent{});
        }, QStringLiteral("Upload and Save"));
        upload->setObjectName(QStringLiteral("uploadAndSave"));
        col->addWidget(upload, 0, Qt::AlignLeft);
      } else {
        // The upload kind prefers audioLink, while the other kinds prefer greetingUrl. With both
        // set, switching the kind can therefore change what the player plays.
        addPlayer(s.audioLink.isEmpty() ? s.greetingUrl : s.audioLink, col, content);
      }
      break;
    }
    case EVoicemailVariant::eMessage:
    // With no kind chosen, the text input is offered, the same as for text to speech.
    case EVoicemailVariant::eNone: {
      col->addWidget(text(QStringLiteral("MESSAGE CONTENT"), S::heading(), content, "bodyTitle"));
      BaseInput::Options io;
      // The new input takes over the tab's controller and with it the text typed so far.
      io.controller = message_;
      io.maxLength = kMaxMessageLength;
      io.maxLines = 3;
      io.onChanged = [this](const QString& t) {
        if (bloc_) bloc_->add(TTSMessageChangedEvent{t});
      };
      auto* input = AppInput::general(true, io);
      input->setParent(content);
      input->setObjectName(QStringLiteral("messageField"));
      col->addWidget(input);
      // Keeps the button's place between the input and the player when fillGenerate() exchanges
      // it.
      generateSlot_ = new QWidget(content);
      new QVBoxLayout(generateSlot_);
      generateSlot_->layout()->setContentsMargins(0, 0, 0, 0);
      fillGenerate(s.canGenerate);
      col->addWidget(generateSlot_);
      // The text stays editable beside an existing greeting, so here the player comes below the
      // input instead of replacing it.
      if (!noLink) addPlayer(s.greetingUrl.isEmpty() ? s.audioLink : s.greetingUrl, col, content);
      break;
    }
  }
}

}  // namespace voicemail_greeting
