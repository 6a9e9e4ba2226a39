/*
 * Holds what the greeting page shows and runs its requests. Each event registered in the
 * constructor calls one handler; the handler changes the members, and emitLoaded publishes them as
 * one state. Generating, uploading and saving a recording exclude each other through busy_, while
 * deletion has its own flag, deleting_. Handlers that wait take a guard first and await through
 * it, and they rethrow OwnerGone before treating other exceptions as failed requests. Failures end
 * in a log line, a toast, or both, and successful changes of the user go out through updateUser.
 */
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_bloc.h"

#include "features/menu/voicemail/voicemail_greeting/data/greeting_file.h"
#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"

#include <QFileInfo>

namespace voicemail_greeting {

using app_logger::Log;

namespace {

// A link that is present but empty is returned as it is, without a look into the settings, so the
// upload tests for empty too.
QString linkOf(const graphql::User& user) {
  // The answer's voicemail entry: the user's own, else the one inside the settings.
  if (user.voicemail && user.voicemail->audioLink) return *user.voicemail->audioLink;
  if (user.userSettings && user.userSettings->voicemail && user.userSettings->voicemail->audioLink)
    return *user.userSettings->voicemail->audioLink;
  return QString();
}

}  // namespace

VoicemailGreetingBloc::VoicemailGreetingBloc(VoicemailGreetingPorts ports, QObject* parent)
    : core::bloc::Bloc<VoicemailGreetingState>(InitialState{}, parent), ports_(std::move(ports)) {
  // These two ports have defaults and can be used without a check; the optional ones are tested at
  // each use.
  if (!ports_.service) ports_.service = std::make_shared<services::VoicemailGreetingService>();
  if (!ports_.readBase64) ports_.readBase64 = [](QString path) { return readFileBase64(std::move(path)); };
  renewRecorder();
  // Handlers that wait return their task to the base class; the others finish within the call.
  on<LoadVoicemailGreetingEvent>([this](const LoadVoicemailGreetingEvent&) { return load(); });
  on<ToggleVoicemailToEmailEvent>([this](const ToggleVoicemailToEmailEvent& e) {
    return toggleVoicemailToEmail(e.voicemailToEmailEnabled);
  });
  on<SelectVoicemailGreetingVariantEvent>([this](const SelectVoicemailGreetingVariantEvent& e) {
    selectVariant(e.selectedVariantIndex);
  });
  on<PickAudioFileEvent>([this](const PickAudioFileEvent&) { return pickAudioFile(); });
  on<TTSMessageChangedEvent>([this](const TTSMessageChangedEvent& e) { messageChanged(e.value); });
  on<GenerateTTSEvent>([this](const GenerateTTSEvent&) { return generate(); });
  on<DeleteVoicemailGreetingEvent>([this](const DeleteVoicemailGreetingEvent&) { return deleteGreeting(); });
  on<SaveRecordedAudioEvent>([this](const SaveRecordedAudioEvent&) { return saveRecordedAudio(); });
  on<DeleteRecordedFileEvent>([this](const DeleteRecordedFileEvent&) {
    if (recorderBloc_) recorderBloc_->deleteRecordedFile();
  });
  on<AudioRecordedEvent>([this](const AudioRecordedEvent&) { audioRecorded(); });
}

void VoicemailGreetingBloc::renewRecorder() {
  // The old holder belongs to the recorder view showing it, which closes it.
  if (recorderBloc_) recorderBloc_->deleteLater();
  // Without a factory the recorder gets default ports. This object becomes its parent.
  recorderBloc_ = ports_.newRecorder ? ports_.newRecorder(this) : new recorder::RecorderBloc(recorder::RecorderPorts{}, this);
}

void VoicemailGreetingBloc::show(const QString& message, bool withProgress) {
  if (ports_.progressToast) ports_.progressToast(message, withProgress);
}

// An empty id means that no user is stored.
QString VoicemailGreetingBloc::userId() const {
  const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  return user ? user->id : QString();
}

// The one place where the members become a state; a handler that changes them has to call it
// before the page sees anything. The flag marks a setting still being saved, and
// toggleVoicemailToEmail is what sets it.
void VoicemailGreetingBloc::emitLoaded(bool isSavingSetting) {
  emit(VoicemailGreetingLoadedState{voicemailToEmailEnabled_, selectedVariant_, audioLink_, canGenerate_, greetingUrl_,
                                    isAudioRecorded_, isSavingSetting});
}

// Puts the page back to its starting values before a load fills them, so a link or text from an
// earlier visit cannot show through. The recorder is replaced as well.
void VoicemailGreetingBloc::resetAllVariables() {
  voicemailToEmailEnabled_ = false;
  confirmedToEmail_ = false;
  selectedVariant_ = EVoicemailVariant::eMessage;
  canGenerate_ = false;
  busy_ = false;
  isAudioRecorded_ = false;
  audioLink_.clear();
  savedMessage_.clear();
  currentMessage_.clear();
  greetingUrl_.clear();
  message_.clear();
  renewRecorder();
  deleting_ = false;
}

QCoro::Task<> VoicemailGreetingBloc::load() {
  auto alive = guard();
  // Marks this load as the newest. If a second load starts while the first waits, the counter goes
  // from 1 to 2; the first then finds 1 against 2 and leaves without touching the newer values.
  const quint64 generation = ++loadGeneration_;
  resetAllVariables();
  emit(VoicemailGreetingLoadingState{});
  const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  if (!user || !user->voicemail) {
    show(kSomethingWentWrong, false);
    co_return;
  }
  const auth::UserPermissionVoicemail& vm = *user->voicemail;
  voicemailToEmailEnabled_ = vm.voicemailToEmailAble.value_or(false);
  // The last value known to be held by the back end, to which a refused change returns.
  confirmedToEmail_ = voicemailToEmailEnabled_;
  if (vm.enabled.value_or(false) && vm.type == QLatin1String("TEXT_TO_SPEECH")) {
    selectedVariant_ = EVoicemailVariant::eMessage;
    // The same limit as in messageChanged, so a longer stored text is cut before it is shown.
    message_ = vm.text.value_or(QString()).left(kMaxMessageLength);
    savedMessage_ = currentMessage_ = message_;
    std::optional<QString> link;
    try {
      const QString id = user->id;
      link = co_await alive(ports_.service->getSoundFile(id));
    } catch (const core::OwnerGone&) {
      // The object is gone, so nothing after the await may run: going on would touch its members.
      // The same holds for each rethrow below.
      throw;
    } catch (const std::exception& e) {
      // No sound file; the load still ends.
      Log::e(QStringLiteral("VoicemailGreetingBloc: the greeting's sound file failed: ") + services::errorText(e));
    }
    if (generation != loadGeneration_) co_return;
    // With a sound file there is something to play; without one, generating is offered if there is
    // a text to speak.
    if (link && !link->isEmpty()) greetingUrl_ = *link;
    else canGenerate_ = !message_.isEmpty();
  } else if (vm.enabled.value_or(false) && vm.type == QLatin1String("AUDIO")) {
    selectedVariant_ = EVoicemailVariant::eUpload;
    if (vm.audioLink) audioLink_ = *vm.audioLink;
  }
  // A voicemail that is off, or of a type other than these two, arrives here with the values of
  // the reset: the message variant and no link.
  isAudioRecorded_ = false;
  emitLoaded();
}

// Index 0 is the message, 1 the upload, 2 the recording. Any other index keeps the present
// variant, though the state is still emitted.
void VoicemailGreetingBloc::selectVariant(int index) {
  switch (index) {
    case 0:
      // Generating needs a text and no greeting yet: "Hello" with both links empty allows it,
      // while "Hello" with either link set does not.
      canGenerate_ = !message_.isEmpty() && greetingUrl_.isEmpty() && audioLink_.isEmpty();
      selectedVariant_ = EVoicemailVariant::eMessage;
      break;
    case 1: selectedVariant_ = EVoicemailVariant::eUpload; break;
    case 2:
      // Each choice of recording starts with a new recorder, so an earlier take is not carried
      // over.
      isAudioRecorded_ = false;
      renewRecorder();
      selectedVariant_ = EVoicemailVariant::eRecord;
      break;
    default: break;
  }
  emitLoaded();
}

void VoicemailGreetingBloc::messageChanged(const QString& value) {
  // The cut keeps the first kMaxMessageLength characters; the rest is dropped without a notice.
  message_ = value.left(kMaxMessageLength);
  if (message_.isEmpty()) {
    canGenerate_ = false;
  } else {
    // Emptying the field does not come this way, so currentMessage_ keeps the last text that was
    // not empty.
    currentMessage_ = message_;
    canGenerate_ = greetingUrl_.isEmpty() && audioLink_.isEmpty();
  }
  isAudioRecorded_ = false;
  emitLoaded();
}

// Asks the service for speech, then reads the user again and publishes the new link. A failed
// request leaves `link` empty, and that is the test for success from there on.
QCoro::Task<> VoicemailGreetingBloc::generate() {
  auto alive = guard();
  if (busy_) co_return;
  busy_ = true;
  savedMessage_ = currentMessage_ = message_;
  canGenerate_ = false;
  show(kGenerating, true);
  QString link;
  try {
    // The request gets copies, because typing can change message_ while the answer is awaited.
    const QString text = message_;
    const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
    link = co_await alive(ports_.service->generateTTSVoicemailGreeting(text, user));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailGreetingBloc: generating the greeting failed: ") + services::errorText(e));
    link.clear();
  }
  // The user read again, handed over as an update: a fetch through the user holder
  // would start the session anew and leave this page for the keypad.
  if (!link.isEmpty() && ports_.fetchUser) {
    // Reading the user is an extra: if it fails, `fresh` stays empty and the generated link is
    // still used.
    std::optional<graphql::User> fresh;
    try {
      fresh = co_await alive(ports_.fetchUser());
    } catch (const core::OwnerGone&) {
      throw;
    } catch (const std::exception& e) {
      Log::e(QStringLiteral("VoicemailGreetingBloc: reading the user again failed: ") + services::errorText(e));
    }
    if (fresh && ports_.updateUser) ports_.updateUser(*fresh);
  }
  if (!link.isEmpty()) greetingUrl_ = link;
  else show(kSomethingWentWrong, false);
  audioLink_.clear();
  isAudioRecorded_ = false;
  emitLoaded();
  busy_ = false;
}

QCoro::Task<> VoicemailGreetingBloc::pickAudioFile() {
  auto alive = guard();
  // busy_ is tested here but not set: uploadVoicemailGreeting takes it itself and would return at
  // once if it were already set.
  if (busy_ || !ports_.pickAudioFile) co_return;
  const std::optional<QString> chosen = co_await alive(ports_.pickAudioFile());
  // A file dialog closed without a choice ends quietly, with no toast.
  if (!chosen || chosen->isEmpty()) co_return;
  const QFileInfo info(*chosen);
  // Goes by the extension in any case of letters, not by the content: "Hello.MP3" passes,
  // "hello.wav" and a folder named "a.mp3" do not.
  if (info.suffix().toLower() != QLatin1String("mp3") || !info.isFile() || !info.isReadable()) {
    show(kNotMp3, false);
    co_return;
  }
  co_await alive(uploadVoicemailGreeting(info.absoluteFilePath()));
}

QCoro::Task<> VoicemailGreetingBloc::uploadVoicemailGreeting(QString path) {
  auto alive = guard();
  // Tested again, since another request may have started while the file dialog was open.
  if (busy_) co_return;
  busy_ = true;
  show(kUploadingVoicemail, true);
  std::optional<graphql::User> user;
  try {
    const std::optional<QString> base64 = co_await alive(ports_.readBase64(path));
    // A file that cannot be read leaves `user` empty and ends in the same upload error as a
    // refused request.
    if (base64) {
      const QString encoded = *base64;
      user = co_await alive(ports_.service->uploadAudio(encoded));
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailGreetingBloc: uploading the greeting failed: ") + services::errorText(e));
    user.reset();
  }
  const QString link = user ? linkOf(*user) : QString();
  // A user without a link counts as a failure, as there would be nothing to play. On failure the
  // earlier greeting stays as it was.
  if (user && !link.isEmpty()) {
    audioLink_ = link;
    canGenerate_ = false;
    greetingUrl_.clear();
    isAudioRecorded_ = false;
    emitLoaded();
    if (ports_.updateUser) ports_.updateUser(*user);
  } else {
    show(kUploadError, true);
  }
  busy_ = false;
}

// Three requests in a row, each needing the one before: the wave file is uploaded and gives a key,
// that file is converted, and the user's entry is set to the converted one. A step that fails
// stops the chain with a toast and leaves the links unchanged.
QCoro::Task<> VoicemailGreetingBloc::saveRecordedAudio() {
  auto alive = guard();
  // A second press while the first save runs would upload the recording twice.
  if (busy_) co_return;
  busy_ = true;
  savingRecording_ = true;
  // Each way out that leaves the object alive has to call this, or later generating, uploading and
  // saving would be refused.
  auto done = [this] {
    busy_ = false;
    savingRecording_ = false;
  };
  show(kUploadingAudio, true);
  try {
    const QString path = recorderBloc_ ? recorderBloc_->audioPath() : QString();
    const std::optional<QString> key = co_await alive(ports_.service->uploadWaveFile(path));
    if (!key || key->isEmpty()) {
      show(kUploadError, false);
      done();
      co_return;
    }
    const QString uploaded = *key;
    const bool converted = co_await alive(ports_.service->convertWavToMp3(uploaded));
    if (!converted) {
      show(kUploadError, false);
      done();
      co_return;
    }
    // The entry gets the name derived from the key, not the key of the wave file.
    const QString mp3 = changeFileExtension(uploaded);
    const std::optional<graphql::User> user = co_await alive(ports_.service->updateRecordedAudio(mp3));
    if (!user) {
      show(kSomethingWentWrong, false);
      done();
      co_return;
    }
    // Saved only once the back end holds it.
    show(kVoicemailSaved, true);
    if (ports_.updateUser) ports_.updateUser(*user);
    greetingUrl_ = linkOf(*user);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailGreetingBloc: saving the recording failed: ") + services::errorText(e));
    show(kUploadError, false);
    done();
    co_return;
  }
  audioLink_.clear();
  isAudioRecorded_ = false;
  // The flags are released before the state goes out, so a listener that reacts at once is not
  // refused.
  done();
  emitLoaded();
}

// A new recording takes the place of both links, so the page has one greeting to deal with. The
// recording is not uploaded until saveRecordedAudio.
void VoicemailGreetingBloc::audioRecorded() {
  isAudioRecorded_ = true;
  audioLink_.clear();
  greetingUrl_.clear();
  emitLoaded();
}

// Clears the links before the request, but the page sees this with the emitLoaded at the end. A
// failed deletion shows a toast and does not bring the links back.
QCoro::Task<> VoicemailGreetingBloc::deleteGreeting() {
  auto alive = guard();
  if (deleting_) co_return;
  deleting_ = true;
  audioLink_.clear();
  greetingUrl_.clear();
  // A text that is still there can be turned into speech again once the greeting is gone.
  canGenerate_ = !message_.isEmpty();
  renewRecorder();
  bool deleted = false;
  try {
    const QString id = userId();
    deleted = co_await alive(ports_.service->deleteSoundfiles(id));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailGreetingBloc: deleting the sound files failed: ") + services::errorText(e));
  }
  const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  // Without a stored user or a voicemail entry this counts as not enabled.
  const bool enabled = user && user->voicemail ? user->voicemail->enabled.value_or(false) : false;
  // Not waited for: the deletion's answer changes nothing shown.
  auto entry = [service = ports_.service, enabled]() -> QCoro::Task<> {
    try {
      co_await service->deleteGreetingForUser(enabled);
    } catch (const std::exception& e) {
      Log::e(QStringLiteral("VoicemailGreetingBloc: clearing the greeting entry failed: ") + services::errorText(e));
    }
  };
  core::spawn(entry(), "VoicemailGreetingBloc greeting entry");
  if (!deleted) show(kSomethingWentWrong, false);
  isAudioRecorded_ = false;
  emitLoaded();
  deleting_ = false;
}

// Shows the new position at once, marked as saving, and corrects it afterwards. With false
// confirmed and true chosen, the page first shows true; success makes true the confirmed value, a
// refusal puts the switch back to false.
QCoro::Task<> VoicemailGreetingBloc::toggleVoicemailToEmail(bool value) {
  auto alive = guard();
  voicemailToEmailEnabled_ = value;
  emitLoaded(true);
  std::optional<graphql::User> user;
  try {
    user = co_await alive(ports_.service->setVoicemailToEmailSetting(value));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailGreetingBloc: the voicemail-to-email change failed: ") + services::errorText(e));
    // Any failure is treated as a refusal: without a user in hand the code below goes back to the
    // confirmed value.
    user.reset();
  }
  if (user) {
    confirmedToEmail_ = value;
    if (ports_.updateUser) ports_.updateUser(*user);
    emitLoaded();
    co_return;
  }
  // Refused: the switch shows what the back end still holds, the player stays.
  show(kSomethingWentWrong, false);
  voicemailToEmailEnabled_ = confirmedToEmail_;
  emitLoaded();
}

}  // namespace voicemail_greeting
