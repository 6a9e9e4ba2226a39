#pragma once
// The COLLEAGUES tab of the add-to-call and transfer sheets: the colleague list's
// states, the colleagues as painted rows (one model, no widget per row), paging at
// 80 % of the scroll extent, and the pick that adds the colleague or opens the
// transfer choice.

#include "components/tap_guard.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"
#include "features/dial/presentation/widgets/add_to_call/call_nav_enum.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QStackedLayout;
class AppButton;
namespace contacts {
class ColleaguePictures;
}

namespace dial {

// Ordered by first name, then last name, in lower case; a missing name before any
// other. A stable sort of a copy: the holder's list stays as it is.
std::vector<entities::Teammate> sortedColleagues(const std::vector<entities::Teammate>& list);
// The same order as positions in the list.
std::vector<size_t> colleagueOrder(const std::vector<entities::Teammate>& list);
// The first letters of the first and last name in capitals; none when either is missing.
QString colleagueInitials(const entities::Teammate& t);
// The last dot-separated part of the role's text ("UserRoleEnum.AGENT" gives "AGENT").
QString colleagueRoleName(const std::optional<QString>& role);

class ColleagueListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    SubtitleRole,
    InitialsRole,
    HasActionRole,
    PresenceRole,
    SpinnerRole,
    PictureRole
  };
  explicit ColleagueListModel(CallNavEnum mode, QObject* parent = nullptr);
  // Resets to the state's colleagues, sorted, and a spinner row when more may come.
  // The rows read the holder's list in place (in the order of a sorted copy of their
  // positions, the list itself untouched), so the list must stay as it is until the
  // next reset or clear: the tab resets on every state change, before anything draws.
  void reset(const std::vector<entities::Teammate>& teammates, bool hasMore);
  void clear() { reset(kNone, false); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const entities::Teammate* colleague(int row) const;
  CallNavEnum mode() const { return mode_; }

 private:
  // The rows showing the picture repaint when it arrives.
  void onPicture(const QString& url);
  static inline const std::vector<entities::Teammate> kNone{};
  CallNavEnum mode_;
  contacts::ColleaguePictures* pictures_;
  const std::vector<entities::Teammate>* list_ = nullptr;
  std::vector<size_t> order_;
  bool hasMore_ = false;
};

class ColleagueRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ColleaguesAddOrTransferTab : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { Spinner, Error, Empty, List };
  ColleaguesAddOrTransferTab(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports, QWidget* parent = nullptr);

  Shown shown() const { return shown_; }
  ColleagueListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLabel* emptyMessage() const { return emptyMessage_; }
  AppButton* resetButton() const { return reset_; }
  AppButton* retryButton() const { return retry_; }
  // The pick of a row (a tap on the row or its icon).
  void pick(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void onScrolled(int value);
  ColleagueListSource* source() const;

  CallNavEnum mode_;
  CallPtr call_;
  AddOrTransferPorts* ports_;
  QPointer<ColleagueListSource> source_;
  TapGuard addGuard_{1000};  // whole seconds: a press at 999 ms is still too soon
  Shown shown_ = Shown::Spinner;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QLabel* emptyMessage_ = nullptr;
  AppButton* reset_ = nullptr;
  AppButton* retry_ = nullptr;
  QListView* list_ = nullptr;
  ColleagueListModel* model_ = nullptr;
};

}  // namespace dial
