#pragma once
// CALL RECORDING (a direct call) or VOICEMAIL RECORDING (an abandoned queue call): the
// length in the title, the player of the call's recording, the Download link and the
// "Download Complete" dialog. The player is kept while the call and its URL stay, so
// the page's other states do not restart it; the first positive length it reports
// asks for the AI summary once.

#include "components/audio_player/bloc/audio_player_state.h"
#include "features/call_details/domain/call_details_arguments.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"
#include "features/call_details/presentation/widgets/call_section_ports.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace audio_player {
class AudioPlayerBloc;
}

namespace call_details {

class DetailsSectionTitleWidget;

class CallRecordingWidget : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kCallRecording = QStringLiteral("CALL RECORDING");
  static inline const QString kVoicemailRecording = QStringLiteral("VOICEMAIL RECORDING");

  CallRecordingWidget(CallDetailsBloc& bloc, QString title, std::shared_ptr<CallDetailsArguments> arguments,
                      CallSectionPorts ports, QWidget* parent = nullptr);

  // "mm:ss" (from an hour on "HH:mm:ss") of the whole seconds; "--:--" for no number.
  static QString getCallDuration(double seconds);

  // What the player reports once the media's length is known.
  void onDurationLoaded(double seconds);
  void tapDownload();

  DetailsSectionTitleWidget* titleRow() const { return titleRow_; }
  QWidget* playerView() const { return player_; }
  QLabel* downloadLink() const { return download_; }
  audio_player::AudioPlayerBloc* playerBloc() const { return playerBloc_; }

 private:
  void render(const CallDetailsState& s);
  void attachPlayerBloc(audio_player::AudioPlayerBloc* bloc);
  void renderDownload();
  void showDownloadSuccessDialog();

  QPointer<CallDetailsBloc> bloc_;
  QString title_;
  std::shared_ptr<CallDetailsArguments> arguments_;
  CallSectionPorts ports_;
  DetailsSectionTitleWidget* titleRow_ = nullptr;
  QVBoxLayout* playerBox_ = nullptr;
  QWidget* player_ = nullptr;
  QLabel* download_ = nullptr;
  QPointer<audio_player::AudioPlayerBloc> playerBloc_;
  QMetaObject::Connection playerBlocChanges_;
  // What the player area shows now: the placeholder's kind or the player's key and URL.
  QString shownKey_;
  // What the Download link sends.
  QString lastUrl_;
  QString lastCallId_;
  audio_player::DownloadStatus lastDownload_ = audio_player::DownloadStatus::initial;
};

}  // namespace call_details
