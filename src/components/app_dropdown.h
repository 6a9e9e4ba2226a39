#pragma once
// The drop-down selector: a closed box showing the value (or the grey hint) and a
// menu of labels, opened as a layer over the window. The screen owns the value and
// rebuilds the control after onChanged.

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "resources/app_style.h"

class DialogLayer;
class QLabel;

struct DropdownItemModel {
  QString label;
  QVariant value;
};

class AppDropdown : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString value{};
    QString hint{};
    QList<DropdownItemModel> items{};
    std::function<void(int)> onChanged{};
    std::optional<int> menuWidth{};
    std::optional<int> menuMaxHeight{};
    QString errorText{};
    QString semanticsLabel{};
    QString menuSemanticsLabel{};
    QString itemSemanticsLabel{};
    bool isEnabled = true;
    // Items shown in this colour that cannot be chosen.
    QList<int> disabledItems{};
    Argb disabledItemColor = AppColors::grey;
  };
  explicit AppDropdown(Options options, QWidget* parent = nullptr);

  bool isOpen() const { return isOpen_; }
  const Options& options() const { return options_; }
  // The menu while it is open.
  DialogLayer* menu() const { return menu_; }
  QString shownText() const;
  Argb textColor() const;
  bool hasArrow() const;
  QSize sizeHint() const override;

  void open();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Options options_;
  bool isOpen_ = false;
  QPointer<DialogLayer> menu_;
};
