#pragma once
// A titled block of rows (a contact's numbers, its e-mail addresses): the title, 12 of
// space, the rows the builder makes for 0 .. count - 1, and a separator line with 20
// above and below when asked for.

#include <QWidget>
#include <functional>

class ContactListBuilder : public QWidget {
  Q_OBJECT
 public:
  using ItemBuilder = std::function<QWidget*(QWidget* parent, int index)>;
  ContactListBuilder(const QString& title, int itemCount, ItemBuilder itemBuilder, bool showSeparator,
                     QWidget* parent = nullptr);
  int itemCount() const { return count_; }

 private:
  int count_ = 0;
};
