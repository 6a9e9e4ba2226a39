#pragma once
// The bar of selected messages: "n selected" and the copy or the delete action, as the
// controller's mode says.

#include <QPointer>
#include <QWidget>

class QLabel;
class IconTap;

namespace messages {

class SmsMessagesController;

class MessageSelectionWidget : public QWidget {
  Q_OBJECT
 public:
  explicit MessageSelectionWidget(SmsMessagesController* controller, QWidget* parent = nullptr);
  void render();
  QString text() const;
  IconTap* action() const { return action_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<SmsMessagesController> controller_;
  QLabel* count_;
  IconTap* action_;
};

}  // namespace messages
