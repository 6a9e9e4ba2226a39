#pragma once
// The VOICEMAIL page: the greeting tab and the drop tab under one title bar. Opening it
// reloads the drop list; its greeting holder lives and dies with the page, and the
// greeting tab stays built while the drop tab is shown.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_bloc.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedWidget;

namespace voicemail {

class VoicemailScreen : public QWidget {
  Q_OBJECT
 public:
  VoicemailScreen(voicemail_drop::VoicemailDropBloc* drops, voicemail_greeting::VoicemailGreetingPorts greetingPorts,
                  voicemail_drop::VoicemailPagePorts ports, QWidget* parent = nullptr);
  ~VoicemailScreen() override;

  voicemail_greeting::VoicemailGreetingBloc* greetingBloc() const { return greeting_; }
  void showTab(int index);
  int currentTab() const;

 private:
  QPointer<voicemail_greeting::VoicemailGreetingBloc> greeting_;
  QStackedWidget* pages_ = nullptr;
  QList<QPushButton*> tabs_;
};

}  // namespace voicemail
