#pragma once
// The search field of lists: a search icon, the field on a light background, a
// clear cross while focused, and an optional filter button beside it.

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class IconTap;
class QLabel;
class QLineEdit;
class TextController;

class SearchBox : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString hint{};
    QMargins margin{};
    TextController* controller = nullptr;
    std::function<void(const QString&)> onChanged{};
    std::function<void()> onFilterTap{};
    bool isFilterActive = false;
    bool isEnabled = true;
  };
  explicit SearchBox(Options options, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  IconTap* filterButton() const { return filter_; }
  IconTap* clearButton() const { return clear_; }
  QLabel* searchIcon() const { return icon_; }
  bool isFocused() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  void clearText();

  Options options_;
  QPointer<TextController> controller_;
  QWidget* box_;
  QLabel* icon_;
  QLineEdit* field_;
  IconTap* clear_;
  IconTap* filter_ = nullptr;
  bool clearing_ = false;
};
