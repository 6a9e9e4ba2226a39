#pragma once
// The button family: one widget drawn from a look, made by the AppButton builders,
// and the small round, custom and filter-sheet buttons. A button built without an
// action shows its disabled look and ignores presses.

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <functional>
#include <optional>

#include "resources/app_style.h"

class QHBoxLayout;
class QLabel;
class AppButtonLoader;

enum class ButtonSize { large, small };
// "ButtonSize.large" / "ButtonSize.small".
QString buttonSizeName(ButtonSize size);

using ButtonAction = std::function<void()>;

struct ButtonLook {
  Argb fill = AppColors::purple;
  Argb disabledFill = AppColors::purpleLight;
  Argb text = AppColors::light;
  Argb disabledText = AppColors::purple;
  double radius = AppSizes::radiusLarge;
  double fontSize = AppSizes::primaryFont;
  int weight = 600;
  double letterSpacing = 0;
  QMargins padding{16, AppSizes::buttonVerticalPadding, 16, AppSizes::buttonVerticalPadding};
  bool textOnly = false;  // no fill, no highlight
};

class AppButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct PrimaryOptions {
    Argb disabledBackColor = AppColors::purpleLight;
    bool isLoading = false;
    QString semanticsLabel{};
    ButtonSize size = ButtonSize::large;
  };
  struct SecondaryOptions {
    QWidget* child = nullptr;
    std::optional<QMargins> customPaddings{};
    bool isEnabled = true;
    QWidget* pullRight = nullptr;
    QString semanticsLabel{};
    ButtonSize size = ButtonSize::large;
  };
  struct IconButtonOptions {
    Argb enabledColor = AppColors::lavender;
    Argb textColor = AppColors::black;
  };

  static AppButton* primary(ButtonAction onPressed, const QString& label, PrimaryOptions options);
  static AppButton* primary(ButtonAction onPressed, const QString& label) { return primary(onPressed, label, {}); }
  static AppButton* secondary(ButtonAction onPressed, const QString& label, SecondaryOptions options);
  static AppButton* secondary(ButtonAction onPressed, const QString& label) { return secondary(onPressed, label, {}); }
  static AppButton* secondaryDark(ButtonAction onPressed, const QString& label);
  static AppButton* primaryRed(ButtonAction onPressed, const QString& label);
  static AppButton* primaryOrange(ButtonAction onPressed);
  static AppButton* primaryPurple(ButtonAction onPressed, ButtonSize size = ButtonSize::large);
  static AppButton* tertiary(ButtonAction onPressed);
  static AppButton* iconButton(const QString& iconAsset, ButtonAction onPressed, const QString& label,
                               IconButtonOptions options);
  static AppButton* iconButton(const QString& iconAsset, ButtonAction onPressed, const QString& label) {
    return iconButton(iconAsset, onPressed, label, {});
  }

  // Side padding of the dark and red buttons: 20 for labels of up to 10
  // characters (as the user sees them), 0 for longer ones.
  static int largePadding(const QString& label);

  AppButton(const ButtonLook& look, ButtonAction onPressed, QWidget* parent = nullptr);

  const ButtonLook& look() const { return look_; }
  Argb currentFill() const;
  Argb currentTextColor() const;
  bool isLoading() const { return loader_ != nullptr; }
  QString label() const;

  // Layout pieces; the builders fill them.
  void setLabel(const QString& label);
  void setLoading(double size, Argb color);
  void setLeading(QWidget* child);
  void setTrailing(QWidget* child);
  // A flag that only changes the text colour (the secondary button's isEnabled).
  void setTextGreyed(bool greyed);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshColors();

  ButtonLook look_;
  ButtonAction action_;
  QHBoxLayout* row_;
  QLabel* label_ = nullptr;
  AppButtonLoader* loader_ = nullptr;
  bool textGreyed_ = false;
};

// A 48 × 48 round button (radius 20) with a centred icon, announced with the label.
AppButton* roundedButton(const QString& iconAsset, Argb color, ButtonAction onPressed, const QString& semanticsLabel);

namespace button_helpers {
// The child centred in a rounded ink area of the given height (and width).
AppButton* roundedCustomButton(QWidget* child, Argb color, ButtonAction onPressed, int height, double radius,
                               QMargins margin = {}, std::optional<int> width = std::nullopt);
}  // namespace button_helpers

namespace filter_sheet {
// The child in a radius-6 button of its own size.
AppButton* roundedCustomButton(QWidget* child, Argb color, ButtonAction onPressed);
}  // namespace filter_sheet

// The Apply / Cancel pair of the filter sheets, centred, 20 apart.
QWidget* filterButtons(bool applyEnabled, ButtonAction onApply, ButtonAction onCancel);
