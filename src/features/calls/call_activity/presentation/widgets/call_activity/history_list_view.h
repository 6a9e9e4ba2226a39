#pragma once
// The list view of a history list. Its rows are painted, so it tells assistive
// technology itself what they hold: each row is an item named by what it shows, and a
// call's row has the direction icon and the call, message and menu buttons as its
// children, named as on screen, the buttons with their tooltips and a press action.

#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_delegate.h"

#include <QAccessible>
#include <QHash>
#include <QListView>

namespace call_activity {

class HistoryListModel;

class HistoryListView : public QListView {
  Q_OBJECT
 public:
  // The parts of a call's row, in the order assistive technology lists them.
  enum class Part { icon, call, message, menu };
  static constexpr int kParts = 4;

  HistoryListView(HistoryListModel* model, CallRowDelegate* delegate, QWidget* parent = nullptr);
  ~HistoryListView() override;

  HistoryListModel* historyModel() const { return model_; }
  CallRowDelegate* rowDelegate() const { return delegate_; }

  // The accessible row and row part, made once and kept until the rows change.
  QAccessibleInterface* accessibleRow(int row);
  QAccessibleInterface* accessiblePart(int row, Part part);

 private:
  void forgetAccessible();

  HistoryListModel* model_;
  CallRowDelegate* delegate_;
  QHash<int, QAccessible::Id> rows_;
  QHash<int, QAccessible::Id> parts_;
};

}  // namespace call_activity
