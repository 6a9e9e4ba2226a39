#pragma once
// The sign-out confirmation: a dark dialog with a close icon, the question, "OK" and "Cancel".

#include <QWidget>
#include <functional>

class AppButton;
class IconTap;

class LogoutDialog : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kQuestion = QStringLiteral("Are you sure you want to logout?");
  LogoutDialog(std::function<void()> onConfirm, std::function<void()> onCancel, QWidget* parent = nullptr);
  AppButton* okButton() const { return ok_; }
  AppButton* cancelButton() const { return cancel_; }
  IconTap* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppButton* ok_;
  AppButton* cancel_;
  IconTap* close_;
};
