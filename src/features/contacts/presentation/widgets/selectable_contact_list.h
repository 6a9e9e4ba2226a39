#pragma once
// The rows of the import and sharing pages: 60 high, a title and an optional subtitle,
// the selected ones on a tinted ground with a check mark at the end, separated by
// 1-pixel lines that take no height. A tap reports the row's id. The rows are a model
// under a list view, so thousands of contacts are laid out lazily.

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <vector>

class Tween;

namespace contacts {

struct SelectableRow {
  QString id;
  QString title;
  QString subtitle;
};

class SelectableRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, SelectedRole };
  using IsSelected = std::function<bool(const QString& id)>;
  explicit SelectableRowsModel(IsSelected isSelected, QObject* parent = nullptr)
      : QAbstractListModel(parent), isSelected_(std::move(isSelected)) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void setRows(std::vector<SelectableRow> rows);
  // The selection changed: every row repaints.
  void refreshSelection();
  const std::vector<SelectableRow>& rows() const { return rows_; }

 private:
  std::vector<SelectableRow> rows_;
  IsSelected isSelected_;
};

class SelectableContactList : public QListView {
  Q_OBJECT
 public:
  explicit SelectableContactList(SelectableRowsModel::IsSelected isSelected, QWidget* parent = nullptr);
  SelectableRowsModel* rowsModel() const { return model_; }
  // Scrolls, animated over 300 ms with an ease-in-out curve, to the row's offset.
  void jumpToRow(int row);
  // The visual rectangle of the row with the id (tests).
  QRect rectOf(const QString& id) const;
  Tween* jumpTween() const { return jump_; }

 Q_SIGNALS:
  void rowTapped(const QString& id);

 private:
  SelectableRowsModel* model_;
  Tween* jump_;
  int jumpFrom_ = 0;
  int jumpTo_ = 0;
};

}  // namespace contacts
