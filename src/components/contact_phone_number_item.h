#pragma once
// One phone number of a contact or colleague: the round flag of the locale's country
// (when one is known), the number over its label; a tap hands the number on, a long
// press (or the context menu) opens a one-entry "Copy" menu beside the number.

#include <QColor>
#include <QWidget>
#include <functional>

#include "core/time/clock.h"

class QLabel;
class QMenu;

class ContactPhoneNumberItem : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString number;
    QString label;
    QString locale;  // "en_GB", "en-GB", "fr"
    std::function<void(const QString& number)> onTap{};
    QColor highlightColor{};
    // Puts the copied number on the clipboard (the system clipboard when none).
    std::function<void(const QString& text)> copy{};
  };
  static constexpr int kLongPressMs = 500;

  explicit ContactPhoneNumberItem(Options options, QWidget* parent = nullptr);

  // The locale's country part, lower case: "en_GB" and "en-gb" give "gb", "fr" gives "".
  static QString processLocale(const QString& locale);

  QLabel* numberLabel() const { return number_; }
  QLabel* flag() const { return flag_; }
  // Opens the copy menu beside the number text; it stays open until chosen or dismissed.
  QMenu* openCopyMenu();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void setHighlight(bool on);
  Options options_;
  QLabel* flag_ = nullptr;
  QLabel* number_ = nullptr;
  core::time::Timer hold_;
  bool longPressed_ = false;
};
