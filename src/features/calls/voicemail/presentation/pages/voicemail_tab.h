#pragma once
// The VOICEMAILS tab of the CALLS page: the shell's voicemail inbox grouped by day,
// newest first. A click on a row's header opens it (one row at a time) to play the
// message, download it, call or text the caller, copy the number or delete it. Asks a
// first page when created, further pages near the end of the list, and a fresh first
// page when pulled down at the top.

#include "components/audio_player/widgets/audio_player.h"
#include "components/tap_guard.h"
#include "resources/app_style.h"
#include "core/time/clock.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_rows.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace voicemail {

class VoicemailBloc;
class VoicemailListModel;
class VoicemailRowDelegate;
class VoicemailOpenPart;

class VoicemailTab : public QWidget {
  Q_OBJECT
 public:
  enum class View { loading, error, empty, list };
  static constexpr int kFirstPage = 20;
  static constexpr int kRetryPage = 10;
  static constexpr int kMorePage = 20;

  VoicemailTab(VoicemailBloc* bloc, const call_activity::HistoryRowPorts& rows,
               audio_player::AudioPlayerPorts player = audio_player::AudioPlayerPorts::program(), QWidget* parent = nullptr);
  ~VoicemailTab() override;

  View view() const { return view_; }
  QString shownText() const;
  QListView* list() const { return list_; }
  VoicemailListModel* model() const { return model_; }
  std::optional<QString> expandedVoicemailId() const { return expanded_; }
  VoicemailOpenPart* openPart() const { return openPart_; }
  bool isLoadingTriggered() const { return loadingTriggered_; }

  // What a click on a row's header does.
  void toggleRow(const QString& voicemailId);
  // "Retry" under the error.
  void retry();
  // A pull past the top.
  void refresh();
  // The list's scroll position changed.
  void scrolled();

  // The row actions.
  void callBack(const entities::Voicemail& v);
  void sendMessage(const entities::Voicemail& v);
  void copyNumber(const entities::Voicemail& v);
  void confirmDelete(const entities::Voicemail& v);
  void download(const QString& link);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void showView(View v);
  void rebuildList();
  void placeOpenPart();
  void nudgeScroll();
  entities::Voicemail const* findVoicemail(const QString& id) const;
  void track(const QString& event, const QString& pageSource = {});

  QPointer<VoicemailBloc> bloc_;
  call_activity::HistoryRowPorts rows_;
  audio_player::AudioPlayerPorts player_;
  View view_ = View::loading;
  std::optional<QString> expanded_;
  bool loadingTriggered_ = false;
  TapGuard smsGuard_{AppTimes::repeatTapGuard};
  core::time::Timer rearm_;
  core::time::Timer nudge_;
  core::time::Timer pullWindow_;
  bool pulling_ = false;
  int pressY_ = -1;

  QStackedWidget* stack_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  VoicemailListModel* model_ = nullptr;
  VoicemailRowDelegate* delegate_ = nullptr;
  VoicemailOpenPart* openPart_ = nullptr;
};

}  // namespace voicemail
