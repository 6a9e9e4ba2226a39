// The add/edit page's handlers of the drop holder: adding within the limit, editing,
// the content kind, the name and message, the previews (spoken text, a chosen MP3 file,
// a recording) and the save by kind.
#include "features/menu/voicemail/voicemail_drop/data/audio_duration_probe.h"
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include "loggers/app_logger.h"
#include "services/service_support.h"

#include <QFileInfo>

namespace voicemail_drop {

using app_logger::Log;
using services::VMDropFileExtensionType;

// The comparison is exact and case-sensitive: an empty, unknown or differently cased type falls
// through to the upload kind.
EVoicemailVariant getVariantFromStringType(const QString& type) {
  if (type == QLatin1String("tts")) return EVoicemailVariant::eMessage;
  if (type == QLatin1String("wav") || type == QLatin1String("s3url")) return EVoicemailVariant::eRecord;
  return EVoicemailVariant::eUpload;
}

// The three texts equal the labels in the page's variantItems(). The page passes one of them to
// its dropdown as the current value, so both places must be changed together. eNone gives a null
// text.
QString VoicemailDropBloc::getDropdownDisplayValue(EVoicemailVariant variant) {
  switch (variant) {
    case EVoicemailVariant::eMessage: return QStringLiteral("Text to speech");
    case EVoicemailVariant::eUpload: return QStringLiteral("Upload voicemail");
    case EVoicemailVariant::eRecord: return QStringLiteral("Record voicemail");
    case EVoicemailVariant::eNone: break;
  }
  return QString();
}

void VoicemailDropBloc::toast(const QString& message) {
  if (ports_.toast) ports_.toast(message);
}

// The kind and the saving flag come from the members, so a handler that runs during a save still
// reports it as running. The path and the other flags are the caller's choice and may differ from
// the fields: several handlers show an empty preview while previewPath_ keeps its value.
void VoicemailDropBloc::emitAddOrEdit(const QString& previewPath, bool canGenerate, bool canSave, bool isRemote) {
  emit(AddOrEditVoicemailDropState{selectedVariant_, previewPath, canGenerate, canSave, isRemote, saving_});
}

// The old recorder goes through deleteLater(), so it stays valid until control is back in the
// event loop and a view still holding it is not cut off in mid-call. Without a factory port a
// recorder with empty ports is made, again with this object as parent.
void VoicemailDropBloc::renewRecorder() {
  if (recorderBloc_) recorderBloc_->deleteLater();
  recorderBloc_ = ports_.newRecorder ? ports_.newRecorder(this) : new recorder::RecorderBloc(recorder::RecorderPorts{}, this);
}

// Gives the page a blank start on the text-to-speech kind with an unused recorder.
// editedVoicemailDrop_ is not touched here, although onSave() chooses between create and update by
// it: handleEditDetails() assigns it, and a successful save or the page's end clears it.
void VoicemailDropBloc::resetVmDropVariables() {
  selectedVariant_ = EVoicemailVariant::eMessage;
  previewPath_.clear();
  ttsContent_.clear();
  audioFilePath_.clear();
  name_.clear();
  message_.clear();
  renewRecorder();
}

// Only personal drops count towards the limit; shared ones are skipped. With 3 personal drops the
// alert appears and neither the fields nor the state change; with 2 the page opens.
void VoicemailDropBloc::onAdd() {
  qsizetype personal = 0;
  for (const VoicemailDrop& d : voicemailDrops_)
    if (!d.isShared()) ++personal;
  if (personal >= kPersonalDropLimit) {
    if (ports_.alert) ports_.alert(kDropLimitMessage);
    return;
  }
  // Must come before the push, because the page's constructor copies the name and message texts
  // from this object.
  resetVmDropVariables();
  if (ports_.push) ports_.push(kAddEditRoute);
  emitAddOrEdit(QString(), false, false, false);
}

QCoro::Task<> VoicemailDropBloc::handleEditDetails(QString vdRefKey) {
  auto alive = guard();
  resetVmDropVariables();
  std::optional<VoicemailDrop> drop;
  try {
    // The result replaces the fields only after the wait. They were already reset above, so a
    // failed fetch leaves them blank and the page closed.
    drop = co_await alive(ports_.service->fetchVoicemailDrop(vdRefKey));
  } catch (const core::OwnerGone&) {
    // Caught apart and passed on, so the general handler below never treats it as a failed fetch.
    throw;
  } catch (const std::exception& e) {
    // A failed fetch opens nothing.
    Log::e(QStringLiteral("VoicemailDropBloc: fetching the drop to edit failed: ") + services::errorText(e));
    co_return;
  }
  editedVoicemailDrop_ = drop;
  if (drop) {
    // The stored name is cut to the same 30 characters that typing is held to, so the field and
    // the holder agree from the start.
    name_ = drop->fileName.value_or(QString()).left(kMaxNameLength);
    previewPath_ = drop->storageUrl.value_or(QString());
    isRemotePreview_ = true;
    if (drop->extension && !drop->extension->type.isEmpty()) {
      selectedVariant_ = getVariantFromStringType(drop->extension->type);
      if (selectedVariant_ == EVoicemailVariant::eMessage)
        message_ = drop->extension->data.value_or(QString()).left(kMaxMessageLength);
    }
    if (ports_.push) ports_.push(kAddEditRoute);
  }
  emitAddOrEdit(previewPath_, false, false, isRemotePreview_);
}

// The index follows variantItems(): 0 message, 1 upload, 2 record. Any other value keeps the
// current kind, but the state is still emitted with an empty preview and both buttons off.
void VoicemailDropBloc::onSelectVariant(int index) {
  switch (index) {
    case 0: selectedVariant_ = EVoicemailVariant::eMessage; break;
    case 1: selectedVariant_ = EVoicemailVariant::eUpload; break;
    case 2:
      selectedVariant_ = EVoicemailVariant::eRecord;
      // Renewed before the state goes out, because the page asks for recorderBloc() when that
      // state makes it build the recording section.
      renewRecorder();
      break;
    default: break;
  }
  emitAddOrEdit(QString(), false, false, false);
}

// Save needs both a name and a held preview. Clearing the name therefore turns Save off, and
// typing one again turns it back on without a new preview.
void VoicemailDropBloc::onNameChanged(const QString& name) {
  name_ = name.left(kMaxNameLength);
  emitAddOrEdit(previewPath_, !message_.isEmpty(), !name_.isEmpty() && !previewPath_.isEmpty(), isRemotePreview_);
}

// A changed message turns Save off. A newly generated preview turns it on again if there is a
// name, and so does a name change while a preview is still held.
void VoicemailDropBloc::onMessageChanged(const QString& message) {
  message_ = message.left(kMaxMessageLength);
  // The held preview stays: the next name change shows it again.
  emitAddOrEdit(QString(), !message_.isEmpty(), false, false);
}

QCoro::Task<> VoicemailDropBloc::onGeneratePreview() {
  auto alive = guard();
  std::optional<QString> url;
  try {
    // A copy in the coroutine's frame, so typing that replaces message_ during the wait does not
    // change the text being spoken.
    const QString text = message_;
    url = co_await alive(ports_.service->synthesizeTTS(text));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailDropBloc: the speech preview failed: ") + services::errorText(e));
    url.reset();
  }
  // An exception, no answer and an empty address all end here: the held preview stays on show,
  // Save is off, and the preview can be requested again while there is a message.
  if (!url || url->isEmpty()) {
    emitAddOrEdit(previewPath_, !message_.isEmpty(), false, false);
    co_return;
  }
  previewPath_ = *url;
  isRemotePreview_ = true;
  // Without a name Save stays off, and the first name typed turns it on through onNameChanged().
  emitAddOrEdit(previewPath_, !message_.isEmpty(), !name_.isEmpty(), true);
}

// Checks the chosen file from cheap to costly: extension and readability, size, then duration.
// previewPath_, which onNameChanged() needs to enable Save, is set only after the last check has
// passed.
QCoro::Task<> VoicemailDropBloc::pickAudioFile() {
  auto alive = guard();
  if (!ports_.pickAudioFile) co_return;
  // Numbers this choice. If choice 1 is still being measured when choice 2 starts, the counter is
  // 2, and choice 1 finds the mismatch after its wait and ends without a toast or preview.
  const quint64 pick = ++pickGeneration_;
  const std::optional<QString> chosen = co_await alive(ports_.pickAudioFile());
  // Runs before the test for an empty choice, so closing the file dialog without a file also drops
  // the preview held until then.
  if (!previewPath_.isEmpty()) {
    previewPath_.clear();
    emitAddOrEdit(QString(), false, false, false);
  }
  if (!chosen || chosen->isEmpty()) co_return;
  audioFilePath_ = *chosen;
  const QFileInfo info(*chosen);
  if (info.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0 || !info.isFile() || !info.isReadable()) {
    // A folder or an unreadable file is no more an MP3 file than a ".wav".
    toast(kNotMp3);
    co_return;
  }
  // The limit itself is allowed: 5000000 bytes pass, 5000001 do not.
  if (info.size() > kMaxFileBytes) {
    toast(kTooLarge);
    co_return;
  }
  std::optional<qint64> ms;
  try {
    const QString path = info.absoluteFilePath();
    // The port takes precedence when set; otherwise the built-in probe measures the file. Either
    // may give no value, which is then reported like a file that is not an MP3.
    if (ports_.probeDurationMs) ms = co_await alive(ports_.probeDurationMs(path));
    else ms = co_await alive(probeDurationMs(path));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailDropBloc: measuring the file failed: ") + services::errorText(e));
    ms.reset();
  }
  // A newer choice started meanwhile: its answer alone counts.
  if (pick != pickGeneration_) co_return;
  if (!ms) {
    toast(kNotMp3);
    co_return;
  }
  // Integer division drops the milliseconds: 300999 ms gives 300 and passes, 301000 ms gives 301
  // and is refused.
  if (*ms / 1000 > kMaxFileSeconds) {
    toast(kTooLong);
    co_return;
  }
  previewPath_ = audioFilePath_;
  isRemotePreview_ = false;
  emitAddOrEdit(previewPath_, false, !name_.isEmpty(), false);
}

QCoro::Task<> VoicemailDropBloc::onAudioRecorded() {
  auto alive = guard();
  // The recorder has then finished stopping and holds its file's path.
  auto wait = []() -> QCoro::Task<> { co_await core::time::sleep(core::time::Millis(500)); };
  co_await alive(wait());
  // Read after the wait, not before, because renewRecorder() may have replaced the recorder
  // meanwhile. An empty path leaves the preview empty and Save off.
  audioFilePath_ = recorderBloc_ ? recorderBloc_->audioPath() : QString();
  previewPath_ = audioFilePath_;
  isRemotePreview_ = false;
  emitAddOrEdit(previewPath_, false, !name_.isEmpty() && !previewPath_.isEmpty(), false);
}

// Clears the audio path along with the preview, so that a save of an edited upload or recording
// does not send the deleted file. The name and message stay.
void VoicemailDropBloc::onDeletePreview() {
  previewPath_.clear();
  audioFilePath_.clear();
  ttsContent_.clear();
  emitAddOrEdit(QString(), false, false, false);
}

// Turns a service answer into success or exactly one toast. The loop looks through all messages
// for a duplicate name before the general text is used, so a duplicate listed second still gets
// its specific toast.
bool VoicemailDropBloc::processErrorsAndToasts(const std::optional<services::VoicemailDropResult>& answer) {
  if (!answer) {
    toast(kSomethingWentWrong);
    return false;
  }
  for (const QString& message : answer->errorMessages) {
    // Lower case makes the match independent of the service's spelling: "FileName already exists"
    // becomes "filename already exists" and matches.
    const QString m = message.toLower();
    if (m.contains(QLatin1String("filename already exists")) || m.contains(QLatin1String("newfilename already exist"))) {
      toast(kDuplicateName);
      return false;
    }
  }
  // Without errors the save still needs the service's yes.
  if (!answer->errorMessages.isEmpty() || !answer->success) {
    toast(kSomethingWentWrong);
    return false;
  }
  return true;
}

// Uploads the held file and gives the value to store with the drop: the upload's own answer for an
// MP3, the converted file's for a recording. An empty result has already been toasted, so callers
// just stop; exceptions travel on to onSave().
QCoro::Task<std::optional<QString>> VoicemailDropBloc::uploadedAudio(VMDropFileExtensionType kind) {
  auto alive = guard();
  if (ports_.progressToast) ports_.progressToast(kUploading);
  const QString file = audioFilePath_;
  const std::optional<QString> uploaded = co_await alive(ports_.service->uploadAudioFile(file, kind));
  if (!uploaded || uploaded->isEmpty()) {
    toast(kSomethingWentWrong);
    co_return std::nullopt;
  }
  if (kind == VMDropFileExtensionType::upload) co_return uploaded;
  const QString key = *uploaded;
  const std::optional<QString> mp3 = co_await alive(ports_.service->convertWavToMp3(key));
  if (!mp3 || mp3->isEmpty()) {
    toast(kSomethingWentWrong);
    co_return std::nullopt;
  }
  co_return mp3;
}

QCoro::Task<bool> VoicemailDropBloc::createVoicemailDrop() {
  auto alive = guard();
  // Copied before the first wait, so a name typed while the audio uploads does not end up in this
  // save.
  const QString name = name_;
  std::optional<services::VoicemailDropResult> answer;
  switch (selectedVariant_) {
    case EVoicemailVariant::eMessage: {
      ttsContent_ = message_;
      const std::optional<QString> content = ttsContent_;
      const std::optional<QString> noUrl;
      answer = co_await alive(ports_.service->createVoicemailDrop(graphql::FileExtensionType::TTS, name, noUrl, content));
      break;
    }
    case EVoicemailVariant::eUpload:
    case EVoicemailVariant::eRecord: {
      // Fixed before the upload starts, so the extension type sent afterwards fits the uploaded
      // file even if the selected kind changes during the wait.
      const bool upload = selectedVariant_ == EVoicemailVariant::eUpload;
      const std::optional<QString> url =
          co_await alive(uploadedAudio(upload ? VMDropFileExtensionType::upload : VMDropFileExtensionType::wav));
      if (!url) co_return false;
      const auto type = upload ? graphql::FileExtensionType::UPLOAD : graphql::FileExtensionType::S3URL;
      const std::optional<QString> noContent;
      answer = co_await alive(ports_.service->createVoicemailDrop(type, name, url, noContent));
      break;
    }
    case EVoicemailVariant::eNone:
      toast(kSomethingWentWrong);
      co_return false;
  }
  co_return processErrorsAndToasts(answer);
}

// Requires editedVoicemailDrop_ to hold a value, which onSave() checks before calling.
QCoro::Task<bool> VoicemailDropBloc::editVoicemailDrop() {
  auto alive = guard();
  // A copy, because the page clears the edited drop when it is cancelled or destroyed, which can
  // happen during the waits below.
  const VoicemailDrop drop = *editedVoicemailDrop_;
  // No value means the name is unchanged: a stored "Sales" with "Sales" in the field sends none,
  // while "Sales 2" is sent as the new name.
  const std::optional<QString> newName =
      name_ != drop.fileName.value_or(QString()) ? std::optional<QString>(name_) : std::nullopt;
  const QString key = drop.vdRefKey.value_or(QString());
  std::optional<services::VoicemailDropResult> answer;
  switch (selectedVariant_) {
    case EVoicemailVariant::eMessage: {
      if (ttsContent_.isEmpty()) ttsContent_ = message_;
      const std::optional<QString> content = ttsContent_;
      const std::optional<graphql::FileExtensionType> type = graphql::FileExtensionType::TTS;
      const std::optional<QString> noUrl;
      answer = co_await alive(ports_.service->updateVoicemailDrop(newName, key, type, noUrl, content));
      break;
    }
    case EVoicemailVariant::eUpload:
    case EVoicemailVariant::eRecord: {
      if (audioFilePath_.isEmpty()) {
        // A rename: the stored audio stays.
        answer = co_await alive(ports_.service->updateVoicemailDrop(newName, key));
        break;
      }
      const bool upload = selectedVariant_ == EVoicemailVariant::eUpload;
      const std::optional<QString> url =
          co_await alive(uploadedAudio(upload ? VMDropFileExtensionType::upload : VMDropFileExtensionType::wav));
      if (!url) co_return false;
      const std::optional<graphql::FileExtensionType> type =
          upload ? graphql::FileExtensionType::UPLOAD : graphql::FileExtensionType::S3URL;
      const std::optional<QString> noContent;
      answer = co_await alive(ports_.service->updateVoicemailDrop(newName, key, type, url, noContent));
      break;
    }
    case EVoicemailVariant::eNone:
      toast(kSomethingWentWrong);
      co_return false;
  }
  co_return processErrorsAndToasts(answer);
}

QCoro::Task<> VoicemailDropBloc::onSave() {
  auto alive = guard();
  // One save at a time: a second press while one runs would create the drop twice.
  if (saving_) co_return;
  const auto* shown = std::get_if<AddOrEditVoicemailDropState>(&state());
  // Kept to restore the buttons and preview after a failure. In any other state the fallback has
  // both buttons off.
  const AddOrEditVoicemailDropState before = shown ? *shown : AddOrEditVoicemailDropState{selectedVariant_, previewPath_};
  saving_ = true;
  emit(AddOrEditVoicemailDropState{before.variant, before.previewPath, before.canGeneratePreview, before.canSave,
                                   before.isRemotePreview, true});
  bool saved = false;
  try {
    if (editedVoicemailDrop_) saved = co_await alive(editVoicemailDrop());
    else saved = co_await alive(createVoicemailDrop());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("VoicemailDropBloc: saving the drop failed: ") + services::errorText(e));
    toast(kSomethingWentWrong);
    saved = false;
  }
  // Cleared after success, refusal and exception alike, and before the next emit; while it is set,
  // every further save returns at once.
  saving_ = false;
  if (!saved) {
    // Everything the user entered stays.
    emit(before);
    co_return;
  }
  // Ends the edit before the page closes, so the next save creates a drop unless another edit has
  // been opened.
  editedVoicemailDrop_.reset();
  if (ports_.pop) ports_.pop();
  add(LoadVoicemailDropEvent{false});
}

}  // namespace voicemail_drop
