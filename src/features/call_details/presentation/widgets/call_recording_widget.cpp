/*
 * Shows the recording of a call, its length and a download link, driven by two state holders. The
 * page's holder supplies the URL, link status and length, which decide whether a placeholder or a
 * player fills the player area. The player's holder supplies the download status, which sets the
 * link's text and opens the success dialog. The length flows the other way: the player reports it
 * here and it goes to the page's holder as an event, at times with a summary request before it.
 */
#include "features/call_details/presentation/widgets/call_recording_widget.h"

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/audio_player/widgets/audio_player.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "features/call_details/presentation/widgets/details_section_title_widget.h"
#include "resources/call_details_style.h"
#include "services/service_support.h"
#include "utils/formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace call_details {

namespace S = AppCallDetailsStyle;
using audio_player::AudioPlayerBloc;
using audio_player::DownloadStatus;

namespace {

const QString kPageSource = QStringLiteral("callDetails");

void console(const QString& line) { services::console(QStringLiteral("[ CallRecordingWidget ] ") + line); }

// A label that acts as a link. The tap counts on release of the left button inside the label, so
// dragging off it before release cancels.
class DownloadLabel : public QLabel {
 public:
  DownloadLabel(std::function<void()> onTap, QWidget* parent) : QLabel(parent), onTap_(std::move(onTap)) {
    setTextFormat(Qt::PlainText);
    ui::applyTextStyle(this, AppCallDetailsText::download());
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("downloadLink"));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

QString CallRecordingWidget::getCallDuration(double seconds) {
  // NaN and infinity must stop here, because converting them to an integer is undefined. The cast
  // below drops the fraction: 75.9 becomes 75 and reads "01:15".
  if (!std::isfinite(seconds)) return QStringLiteral("--:--");
  const qint64 whole = qint64(seconds);
  return utils::Formatter::timeLimitFormat(std::chrono::seconds(whole));
}

CallRecordingWidget::CallRecordingWidget(CallDetailsBloc& bloc, QString title, std::shared_ptr<CallDetailsArguments> arguments,
                                         CallSectionPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), title_(std::move(title)), arguments_(std::move(arguments)), ports_(std::move(ports)) {
  setObjectName(title_ == kVoicemailRecording ? QStringLiteral("voicemailRecordingSection")
                                              : QStringLiteral("callRecordingSection"));
  // Replaces null arguments with default ones, since onDurationLoaded reads them without a check.
  if (!arguments_) arguments_ = std::make_shared<CallDetailsArguments>();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::playerGap);
  titleRow_ = new DetailsSectionTitleWidget(title_, getCallDuration(bloc.state().audioDuration), this);
  column->addWidget(titleRow_);
  playerBox_ = new QVBoxLayout;
  playerBox_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(playerBox_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  download_ = new DownloadLabel([this] { tapDownload(); }, this);
  row->addWidget(download_);
  column->addLayout(row);
  // Needs download_ to exist already, because attaching sets the link's text at once.
  attachPlayerBloc(new AudioPlayerBloc(ports_.downloads, this));
  bloc.listen(this, [this](const CallDetailsState& s) { render(s); });
  // Listening covers later changes; this call draws the state the holder has now.
  render(bloc.state());
}

// Moves the widget to another player holder. The old subscription is cut first, so a replaced
// holder can no longer change the link. The last status is taken from the new holder before
// drawing, so one that is already completed does not open the dialog.
void CallRecordingWidget::attachPlayerBloc(AudioPlayerBloc* b) {
  QObject::disconnect(playerBlocChanges_);
  playerBloc_ = b;
  lastDownload_ = b->state().downloadStatus;
  playerBlocChanges_ = b->listen(this, [this](const audio_player::AudioPlayerState&) { renderDownload(); });
  renderDownload();
}

void CallRecordingWidget::render(const CallDetailsState& s) {
  // A zero length means not known yet and leaves the title's present length in place.
  if (s.audioDuration != 0) titleRow_->setSubtitle(getCallDuration(s.audioDuration));
  // Stored before the early return below, so that a download uses the latest URL and call id even
  // when the view is kept.
  lastUrl_ = s.audioUrl.value_or(QString());
  lastCallId_ = s.call ? s.call->id : QString();
  QString key;
  if (lastUrl_.isEmpty()) {
    key = s.recordingLinkStatus == RecordingLinkStatus::error ? QStringLiteral("placeholder:failed")
                                                              : QStringLiteral("placeholder:loading");
  } else {
    key = QStringLiteral("audio_player_") + (s.call ? s.call->id : QStringLiteral("unknown")) + u'|' + lastUrl_;
  }
  // The key joins call id and URL, as in "audio_player_42|" followed by the URL, so a change of
  // either rebuilds the player. The two placeholder keys differ, so going from loading to failed
  // rebuilds as well.
  if (key == shownKey_ && player_) return;
  shownKey_ = key;
  if (player_) {
    playerBox_->removeWidget(player_);
    player_->hide();
    player_->setParent(nullptr);
    // Deletion waits for the event loop, so a view that is still running its own code is not
    // destroyed under it. Hiding and unparenting take it off the page at once.
    player_->deleteLater();
    player_ = nullptr;
  }
  // A player owns and closes its holder: the next view gets a fresh one.
  if (!playerBloc_ || playerBloc_->parent() != this) attachPlayerBloc(new AudioPlayerBloc(ports_.downloads, this));
  if (lastUrl_.isEmpty()) {
    player_ = new AudioPlayerLoading(true, s.recordingLinkStatus != RecordingLinkStatus::error, this);
    player_->setObjectName(QStringLiteral("recordingPlaceholder"));
  } else {
    audio_player::AudioPlayerParams params;
    params.audioUrl = lastUrl_;
    params.downloadBeforePlay = true;
    params.showSpeedButton = true;
    // The player's callbacks hold a guarded pointer and do nothing once this widget is gone.
    QPointer<CallRecordingWidget> self(this);
    params.onPlay = [self] {
      if (self && self->ports_.track) self->ports_.track(QStringLiteral("Play Recording"), kPageSource);
    };
    params.onDurationLoaded = [self](double seconds) {
      if (self) self->onDurationLoaded(seconds);
    };
    auto* view = new AudioPlayer(std::move(params), playerBloc_, audio_player::AudioPlayerPorts::program(), this);
    view->setProperty("viewKey", QStringLiteral("audio_player_") + (s.call ? s.call->id : QStringLiteral("unknown")));
    player_ = view;
  }
  playerBox_->addWidget(player_);
}

void CallRecordingWidget::onDurationLoaded(double seconds) {
  if (!bloc_) return;
  CallDetailsBloc& b = *bloc_;
  // The requested flag lives in the page's holder, so a rebuilt player or widget does not ask
  // again. It is set before the event is added, so a repeated report finds it set. A length of
  // zero does not use up the one request.
  if (!b.isSummaryAutoRequested && b.isUserCallSummaryEnabled && seconds > 0) {
    b.isSummaryAutoRequested = true;
    b.isRecordingAvailable = true;
    SummaryRequest request;
    const auto& call = b.state().call;
    request.id = call ? call->id : QString();
    request.checkStatus = true;
    // Stays empty when there is no call, no contact mapping or no contact id in it.
    request.contactId = call && call->contactMapping ? call->contactMapping->contactId.value_or(QString()) : QString();
    b.add(RequestCallSummaryEvent{request, arguments_->loadSummary});
  }
  // Sent for each report, whether or not a summary was requested, and comes back through render as
  // the title's length.
  b.add(UpdateAudioDurationEvent{seconds});
}

void CallRecordingWidget::tapDownload() {
  if (playerBloc_) playerBloc_->add(audio_player::AudioDownloadStarted{lastUrl_, lastCallId_});
}

void CallRecordingWidget::renderDownload() {
  if (!playerBloc_) return;
  const DownloadStatus status = playerBloc_->state().downloadStatus;
  download_->setText(status == DownloadStatus::downloading ? QStringLiteral("Downloading...") : QStringLiteral("Download"));
  // Detects the step into completed: downloading then completed opens the dialog, while further
  // changes that still say completed do not. The status is stored before the dialog opens, so a
  // nested call cannot open a second one.
  const bool completedNow = status == DownloadStatus::completed && lastDownload_ != DownloadStatus::completed;
  lastDownload_ = status;
  if (completedNow) showDownloadSuccessDialog();
}

void CallRecordingWidget::showDownloadSuccessDialog() {
  if (!ports_.showModal) return;
  QPointer<CallRecordingWidget> self(this);
  // Remembers the holder that finished this download, as playerBloc_ may point to another one by
  // the time a button is pressed.
  QPointer<AudioPlayerBloc> downloads = playerBloc_;
  const QString folder = playerBloc_ ? playerBloc_->state().directory.value_or(QString()) : QString();
  // The dialog's handlers take copies of the ports and the folder, so they still work if this
  // widget is destroyed while the dialog is open. Only the reset needs the widget and is skipped
  // then.
  const CallSectionPorts ports = ports_;
  auto reset = [self, downloads] {
    if (self && downloads) downloads->add(audio_player::AudioResetEvent{});
  };
  auto showFile = [ports, folder, reset] {
    // A blank folder is logged and not opened, yet the dialog still closes and the download is
    // reset.
    if (folder.trimmed().isEmpty()) {
      console(QStringLiteral("Show File: the download's folder is not known"));
    } else if (ports.openFolder) {
      ports.openFolder(folder);
    }
    if (ports.dismissModal) ports.dismissModal();
    reset();
  };
  // Shared by the Cancel button and the dialog's own close, so both end in the same reset.
  auto dismiss = [ports, reset] {
    if (ports.dismissModal) ports.dismissModal();
    reset();
  };
  const QString message = QStringLiteral("Your ") +
                          (title_ == kVoicemailRecording ? QStringLiteral("voicemail") : QStringLiteral("call recording")) +
                          QStringLiteral(" has been downloaded successfully.");
  ports_.showModal(ui::viewOf([showFile, dismiss, message](QWidget* parent) -> QWidget* {
    auto* show = AppButton::primary(showFile, QStringLiteral("Show File"));
    show->setObjectName(QStringLiteral("showFile"));
    auto* cancel = AppButton::secondaryDark(dismiss, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    AppAlertDialog::Options o;
    o.title = QStringLiteral("Download Complete");
    o.message = message;
    o.actions = {show, cancel};
    o.onClose = dismiss;
    auto* d = new AppAlertDialog(std::move(o), parent);
    d->setObjectName(QStringLiteral("downloadComplete"));
    return d;
  }));
}

}  // namespace call_details
