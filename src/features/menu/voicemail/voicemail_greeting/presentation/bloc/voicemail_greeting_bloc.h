#pragma once
// The greeting tab's state holder: the user's voicemail settings as stored, the kind of
// greeting being worked on and its text, the three ways of making a greeting (spoken
// from the text by the back end, an MP3 file, a recording), its deletion and the
// voicemail-to-email choice. The users the back end returns go to the user holder.

#include "bloc/recorder/recorder_bloc.h"
#include "core/bloc/bloc.h"
#include "entities/auth/user.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_state.h"
#include "graphql/schema_types.h"
#include "services/voicemail_greeting_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

namespace voicemail_greeting {

struct VoicemailGreetingPorts {
  std::function<std::optional<auth::User>()> storedUser;
  // Hands a user the back end returned to the user holder (which stores it).
  std::function<void(const graphql::User&)> updateUser;
  // The signed-in user read again from the back end, or none.
  std::function<QCoro::Task<std::optional<graphql::User>>()> fetchUser;
  // A toast, with or without its progress bar.
  std::function<void(const QString& message, bool withProgress)> progressToast;
  // The desktop's file dialog for one audio file; none when nothing was chosen.
  std::function<QCoro::Task<std::optional<QString>>()> pickAudioFile;
  // The file's bytes in Base64 off the UI thread (by default a worker thread).
  std::function<QCoro::Task<std::optional<QString>>(QString path)> readBase64;
  std::function<recorder::RecorderBloc*(QObject* parent)> newRecorder;
  std::shared_ptr<services::VoicemailGreetingService> service;
};

class VoicemailGreetingBloc : public core::bloc::Bloc<VoicemailGreetingState> {
  Q_OBJECT
 public:
  explicit VoicemailGreetingBloc(VoicemailGreetingPorts ports, QObject* parent = nullptr);

  // The text input's text, as last typed or loaded.
  const QString& messageText() const { return message_; }
  recorder::RecorderBloc* recorderBloc() const { return recorderBloc_; }
  bool isBusy() const { return busy_; }
  bool isDeleting() const { return deleting_; }
  bool isSavingRecording() const { return savingRecording_; }
  const QString& savedMessage() const { return savedMessage_; }
  const QString& currentMessage() const { return currentMessage_; }
  EVoicemailVariant selectedVariant() const { return selectedVariant_; }

 private:
  QCoro::Task<> load();
  void selectVariant(int index);
  void messageChanged(const QString& value);
  QCoro::Task<> generate();
  QCoro::Task<> pickAudioFile();
  QCoro::Task<> uploadVoicemailGreeting(QString path);
  QCoro::Task<> saveRecordedAudio();
  void audioRecorded();
  QCoro::Task<> deleteGreeting();
  QCoro::Task<> toggleVoicemailToEmail(bool value);

  void resetAllVariables();
  void renewRecorder();
  void emitLoaded(bool isSavingSetting = false);
  void show(const QString& message, bool withProgress);
  QString userId() const;

  VoicemailGreetingPorts ports_;
  bool voicemailToEmailEnabled_ = false;
  EVoicemailVariant selectedVariant_ = EVoicemailVariant::eMessage;
  bool canGenerate_ = false;
  bool busy_ = false;
  bool isAudioRecorded_ = false;
  QString audioLink_;
  QString savedMessage_;
  QString currentMessage_;
  QString greetingUrl_;
  QString message_;
  QPointer<recorder::RecorderBloc> recorderBloc_;
  bool deleting_ = false;
  bool savingRecording_ = false;
  // The voicemail-to-email choice confirmed last: a refused change returns to it.
  bool confirmedToEmail_ = false;
  quint64 loadGeneration_ = 0;
};

}  // namespace voicemail_greeting
