#pragma once
// The VOICEMAIL page's greeting tab: the voicemail-to-email switch, the kind selector
// and the body of the chosen kind (the text with "Generate and Save", "Upload and Save",
// or the recorder with Save and Cancel), the greeting player with its "Delete", and the
// blur layer over the window while the switch's change is saved.

#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_bloc.h"

#include <QPointer>
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"

#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class TextController;

namespace voicemail_greeting {

class VoicemailGreetingTab : public QWidget {
  Q_OBJECT
 public:
  VoicemailGreetingTab(VoicemailGreetingBloc* bloc, voicemail_drop::VoicemailPagePorts ports, QWidget* parent = nullptr);
  ~VoicemailGreetingTab() override;

  static const QList<::DropdownItemModel>& kindItems();
  // The layer over the window while the switch saves, when shown.
  QWidget* blurLayer() const { return blur_; }
  // "Delete" under the greeting player, then the question's answer.
  QCoro::Task<> deleteGreeting(QString link);

 private:
  void render();
  void buildLoaded(const VoicemailGreetingLoadedState& s, QVBoxLayout* col, QWidget* content);
  void addPlayer(const QString& link, QVBoxLayout* col, QWidget* content);
  void showBlur(bool on);
  void fillGenerate(bool canGenerate);
  void fillRecordSave(bool isAudioRecorded);

  QPointer<VoicemailGreetingBloc> bloc_;
  voicemail_drop::VoicemailPagePorts ports_;
  TextController* message_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> blur_;
  // What the body was built from: the text input and the recorder keep their state
  // while only other fields change.
  std::optional<VoicemailGreetingLoadedState> shown_;
  bool shownLoading_ = false;
  QPointer<QObject> shownRecorder_;
  QPointer<QWidget> generateSlot_;
  QPointer<QWidget> recordSaveSlot_;
  QPointer<QWidget> generateButton_;
  QPointer<QWidget> recordSaveButton_;
};

}  // namespace voicemail_greeting
