#pragma once
// The CONTACTS tab of the add-to-call and transfer sheets: the contact list's stream
// rendered as painted rows (ContactItemAddOrTransfer), and the pick that adds the
// contact or opens the transfer choice.

#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"
#include "features/dial/presentation/widgets/add_to_call/call_nav_enum.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class QStackedLayout;
class AppButton;

namespace dial {

// The first letter of the first name, then of the last name, trimmed, in capitals.
QString contactInitials(const entities::Contact& c);
// First and last name joined by a blank, trimmed.
QString contactName(const entities::Contact& c);

class ContactListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { NameRole = Qt::UserRole + 1, NumberRole, InitialsRole };
  explicit ContactListModel(CallNavEnum mode, QObject* parent = nullptr);
  void reset(const contacts::SharedContactList& list);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const entities::Contact* contact(int row) const;
  CallNavEnum mode() const { return mode_; }

 private:
  CallNavEnum mode_;
  contacts::SharedContactList rows_;
};

// The row: initials, the name on one line, the first number formatted, the action icon.
class ContactItemAddOrTransfer : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ContactsAddOrTransferTab : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { Spinner, Error, Empty, List };
  ContactsAddOrTransferTab(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports, QWidget* parent = nullptr);

  Shown shown() const { return shown_; }
  ContactListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLabel* errorText() const { return error_; }
  AppButton* resetButton() const { return reset_; }
  void pick(int row);

 private:
  void render();

  CallNavEnum mode_;
  CallPtr call_;
  AddOrTransferPorts* ports_;
  QPointer<ContactListSource> source_;
  // What the stream last gave: nothing yet, a list or an error.
  std::optional<contacts::SharedContactList> last_;
  std::optional<QString> error_text_;
  Shown shown_ = Shown::Spinner;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  AppButton* reset_ = nullptr;
  QListView* list_ = nullptr;
  ContactListModel* model_ = nullptr;
};

}  // namespace dial
