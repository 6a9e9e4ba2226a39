#pragma once
// Small display controls: tab labels, filter pills, link rows, the separator line
// and the empty-search message.

#include <QWidget>
#include <functional>

class QLabel;

class TabWidget : public QWidget {
  Q_OBJECT
 public:
  explicit TabWidget(const QString& label, QWidget* parent = nullptr);
  QLabel* text() const { return text_; }

 private:
  QLabel* text_;
};

class TabItem : public QWidget {
  Q_OBJECT
 public:
  TabItem(const QString& label, bool showDot = false, const QString& semanticsLabel = {}, QWidget* parent = nullptr);
  bool showsDot() const { return dot_ != nullptr; }
  QLabel* text() const { return text_; }

 private:
  QLabel* text_;
  QWidget* dot_ = nullptr;
};

// The label of a sheet's tab ("COLLEAGUES", "CONTACTS", "KEYPAD").
TabItem* tab(const QString& label);

class PillView : public QWidget {
  Q_OBJECT
 public:
  PillView(std::function<void()> onTap, bool isSelected, const QString& label, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  bool selected_;
  QString label_;
};

// A pill with an optional red dot on its top-right corner, 3 points outside it;
// the widget leaves room for the dot so it is never cut off.
class FilterPill : public QWidget {
  Q_OBJECT
 public:
  FilterPill(const QString& label, std::function<void()> onTap, bool isSelected, bool showDot = false,
             QWidget* parent = nullptr);
  PillView* pill() const { return pill_; }
  bool showsDot() const { return showDot_; }
  // The dot's box in this widget's coordinates.
  QRect dotRect() const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  PillView* pill_;
  bool showDot_;
  QWidget* dot_ = nullptr;
};

class LinkItem : public QWidget {
  Q_OBJECT
 public:
  LinkItem(const QString& label, const QString& iconAsset, QWidget* parent = nullptr);
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  QString icon_;
};

class Separator : public QWidget {
  Q_OBJECT
 public:
  explicit Separator(int topMargin = 20, QWidget* parent = nullptr);
  int topMargin() const { return top_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int top_;
};

// The message of an empty search, and "Please try another search" below it.
QWidget* noContactAvailable(const QString& message);
