#pragma once
// The SMS TRANSCRIPTION sheet: the date and the local time zone, the messages of the
// window, and the one button into the SMS screens.

#include "controller_features/messages/sms_transcription/sms_transcription_controller.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace messages {

// One message: who wrote it and when, then the text beside a grey rule.
class ChatTranscriptionWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ChatTranscriptionWidget(const legacy_models::QlThreadChat& chat, QWidget* parent = nullptr);
  // "hh:mm am" of the message's local time.
  static QString time(const legacy_models::QlThreadChat& chat);
};

class SmsTranscriptionPanel : public QWidget {
  Q_OBJECT
 public:
  SmsTranscriptionPanel(SmsTranscriptionController* controller, const SmsTranscriptionView& view,
                        QWidget* parent = nullptr);
  // Opens the sheet over `context`; completes when it has been closed.
  static QCoro::Task<> show(SmsTranscriptionController* controller, SmsTranscriptionView view, QWidget* context);
};

}  // namespace messages
