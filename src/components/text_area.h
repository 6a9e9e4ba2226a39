/*
 * Declares a notes field whose text lives in a TextController; the change and clear callbacks
 * report what the user does.
 */
#pragma once
// The outlined notes field: up to five lines, a clear cross at the top right
// while focused.

#include <QPointer>
#include <QWidget>
#include <functional>

class IconTap;
class QPlainTextEdit;
class TextController;

class TextArea : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kHint = QStringLiteral("\n\n\n\n\n");
  // Sets the visible height; a longer text is still accepted and scrolls.
  static constexpr int kMaxLines = 5;

  TextArea(TextController* controller, std::function<void(const QString&)> onChanged, std::function<void()> onClear,
           QWidget* parent = nullptr);

  QPlainTextEdit* field() const { return field_; }
  IconTap* clearButton() const { return clear_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();

  QPointer<TextController> controller_;
  std::function<void(const QString&)> onChanged_;
  std::function<void()> onClear_;
  QPlainTextEdit* field_;
  IconTap* clear_;
  // True only while the clear handler empties the field and the controller, which keeps the change
  // handler quiet.
  bool clearing_ = false;
};
