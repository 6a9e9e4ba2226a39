#pragma once
// What the user sees when a call cannot be placed or fails: a band across the
// window's bottom with a warning sign, "Call Failed" and the reason.

#include <QWidget>

class CallFailedToast : public QWidget {
  Q_OBJECT
 public:
  explicit CallFailedToast(const QString& message, QWidget* parent = nullptr);
  QString message() const { return message_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Shows one in the current window's message area for 4 s.
  static void present(const QString& message);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString message_;
};
