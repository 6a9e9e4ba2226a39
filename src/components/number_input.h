#pragma once
// The number field of the keypads: read-only for the toolkit (no caret, no input
// method), so every change of its text comes from the on-screen keys, the
// computer's keyboard, the clipboard or the erase key, and goes through the
// controller's mask. Keys typed here play the key's local tone while held.

#include "components/input_phone_number_controller.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
#include "components/paste_dropdown.h"

class NumberInputWidget : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString hintText;
    std::function<void(const QString&)> onSubmit;
    std::function<void()> onTapEmpty;
  };

  NumberInputWidget(InputPhoneNumberController* controller, Options options, QWidget* parent = nullptr);
  ~NumberInputWidget() override;

  InputPhoneNumberController* controller() const { return controller_; }
  QLineEdit* inputField() const { return field_; }
  bool isShowingContext() const { return isShowingContext_; }
  PasteDropdown* pasteBubble() const { return bubble_; }

  // The clipboard operations of Ctrl+C, Ctrl+X and Ctrl+V.
  void copy();
  void cut();
  void paste();
  // Puts dialable text at the selection (or at the end without one).
  void pasteText(const QString& text);
  // Only "+", "#", "*" and the digits 0-9 are kept.
  static QString dialable(const QString& text);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showFromController();
  void onFieldSelectionChanged();
  void onFieldEdited(const QString& text);
  void onSecondaryPress();
  void releaseHeldKey();

  InputPhoneNumberController* controller_;
  Options options_;
  QLineEdit* field_;
  QLabel* hint_;
  bool syncing_ = false;
  bool keyHeld_ = false;
  bool isShowingContext_ = false;
  qint64 lastMenuShownAtMs_;
  QPointer<PasteDropdown> bubble_;
  core::time::Timer afterFrame_;
};

NumberInputWidget* numberInput(InputPhoneNumberController* controller, QString hintText = {},
                               std::function<void(const QString&)> onSubmit = {}, std::function<void()> onTapEmpty = {},
                               QWidget* parent = nullptr);
