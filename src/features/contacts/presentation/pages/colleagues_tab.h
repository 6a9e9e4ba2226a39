#pragma once
// The COLLEAGUES tab: the shell's colleague list by its states (retry view, spinner,
// the list, the empty view with "Reset filters"), the rows painted with avatar,
// presence dot, role and call icon, pull past the top to refresh.

#include <QAbstractListModel>
#include <QSet>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "features/contacts/presentation/pages/contacts_page_ports.h"

class QLabel;
class QListView;
class QStackedLayout;
class AppButton;

namespace contacts {

class TeammateBloc;
class ColleaguePictures;

// The role as the row shows it: lower case with a capital first letter ("ADMIN" gives
// "Admin"); the last dot-separated part of an enumeration's text.
QString colleagueRoleLine(const std::optional<QString>& role);

class ColleagueRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, RoleLineRole, InitialsRole, HasCallRole, PresenceRole, PictureRole };
  explicit ColleagueRowsModel(QObject* parent = nullptr);
  // The colleagues in order on a copy: the holder's list is never reordered.
  void reset(const std::vector<entities::Teammate>& teammates, const QString& ownId);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const entities::Teammate* colleague(int row) const;

 private:
  // The rows showing the picture repaint when it arrives.
  void onPicture(const QString& url);
  std::vector<entities::Teammate> rows_;
  QString ownId_;
  ColleaguePictures* pictures_;
};

class ColleagueItem : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static QRect callRect(const QRect& row);
};

class ColleaguesTab : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { Spinner, Error, Empty, List };
  ColleaguesTab(TeammateBloc* teammates, ContactsPagePorts& ports, std::function<void()> clearSearch,
                QWidget* parent = nullptr);

  Shown shown() const { return shown_; }
  ColleagueRowsModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLabel* emptyMessage() const { return emptyMessage_; }
  AppButton* resetButton() const { return reset_; }
  AppButton* retryButton() const { return retry_; }

  void tapRow(int row);
  void tapCall(int row);
  // A pull past the top of the list.
  void pullToRefresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void send(const TeammateCommand& c);
  void render();

  QPointer<TeammateBloc> bloc_;
  ContactsPagePorts& ports_;
  std::function<void()> clearSearch_;
  Shown shown_ = Shown::Spinner;
  int pulled_ = 0;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QWidget* emptyHolder_ = nullptr;
  QLabel* emptyMessage_ = nullptr;
  AppButton* reset_ = nullptr;
  AppButton* retry_ = nullptr;
  QListView* list_ = nullptr;
  ColleagueRowsModel* model_ = nullptr;
};

}  // namespace contacts
