#pragma once
// The message overlay the controller holds as state, drawn over the list beside its
// bubble: the reactions bar with the options box of a message, or the "Try again"
// box of a failed one. Every entry calls the controller.

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "resources/app_text_style.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace messages {

class MessageOptionsOverlay : public QWidget {
  Q_OBJECT
 public:
  MessageOptionsOverlay(SmsMessagesController* controller, const SmsDisplayItem& item, SmsOptionsOverlay::Kind kind,
                        QWidget* parent = nullptr);
  // The entries' texts, top to bottom (the reactions first).
  QStringList entries() const;
  // Clicks the entry with this text (tests and keyboard use).
  bool click(const QString& entry);
  quint64 bubble() const { return item_.uid; }
  SmsOptionsOverlay::Kind kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPushButton* entry(const QString& text, const AppTextStyle& style, int width, std::function<void()> action);
  QPointer<SmsMessagesController> controller_;
  SmsDisplayItem item_;
  SmsOptionsOverlay::Kind kind_;
  QList<QPushButton*> buttons_;
  QWidget* reactions_ = nullptr;
  QWidget* options_ = nullptr;
};

}  // namespace messages
