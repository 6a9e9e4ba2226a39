#pragma once
// One field row of the contact merge: the label, then the new contact's value (left) and
// the existing contact's (right) as chips; the chosen chip is green with a check mark.
// A tap on a chip calls the row's action with true (left) or false (right).

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "resources/app_style.h"

namespace contacts {

// A rounded choice chip: its ground, its text and, when chosen, a check mark.
class MergeChip : public QAbstractButton {
  Q_OBJECT
 public:
  // A chip that only shows a choice (the sharing) keeps its ground when chosen.
  MergeChip(const QString& text, Argb ground, bool chosen, QWidget* parent = nullptr, bool greenWhenChosen = true);
  bool chosen() const { return chosen_; }
  Argb ground() const { return ground_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Argb ground_;
  bool chosen_;
  bool green_;
};

class MergeContactWidget : public QWidget {
  Q_OBJECT
 public:
  MergeContactWidget(const QString& label, const std::optional<QString>& newValue,
                     const std::optional<QString>& existingValue, std::optional<bool> flag,
                     std::function<void(bool)> action, QWidget* parent = nullptr);
  MergeChip* left() const { return left_; }
  MergeChip* right() const { return right_; }
  const QString& label() const { return label_; }

 private:
  QString label_;
  MergeChip* left_;
  MergeChip* right_;
};

}  // namespace contacts
