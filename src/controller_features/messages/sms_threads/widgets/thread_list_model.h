#pragma once
// The rows of the threads list: a copy of the controller's threads kept in step with
// it by inserts and moves where it can, so the view keeps its scroll position.

#include "controller_features/legacy_models/ql_thread.h"

#include <QAbstractListModel>
#include <vector>

namespace messages {

class ThreadListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(threads_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  const legacy_models::QlThread& at(int row) const { return threads_.at(static_cast<size_t>(row)); }

  // The whole list: appended rows when it extends the current one, else a reset.
  void setThreads(const std::vector<legacy_models::QlThread>& list);
  // The row at `from` moved to the top and now reads `updated`.
  void raise(int from, const legacy_models::QlThread& updated);

 private:
  std::vector<legacy_models::QlThread> threads_;
};

}  // namespace messages
