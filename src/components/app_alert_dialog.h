#pragma once
// The modal dialog features hand to AppBloc (AppShowModalEvent): a rounded box with
// an optional title, a close cross, the message and a row of actions.

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "resources/app_style.h"

class QLabel;
class IconTap;

class AppAlertDialog : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    QString message{};
    std::optional<AppTextStyle> textStyle{};  // used for both title and message
    QList<QWidget*> actions{};
    Argb backgroundColor = AppHomeStyle::alertFill;
    std::function<void()> onClose{};
  };
  explicit AppAlertDialog(Options options, QWidget* parent = nullptr);

  QString title() const;
  QString message() const;
  IconTap* closeButton() const { return close_; }
  Argb backgroundColor() const { return options_.backgroundColor; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Options options_;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  IconTap* close_ = nullptr;
};
