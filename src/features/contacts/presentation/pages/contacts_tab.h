#pragma once
// The CONTACT LIST tab: the shell's contact list as painted rows, a spinner until the
// first list and while a server search runs, the empty view with "Reset filters", the
// next page at 70 % of the scroll extent, the deletion toasts, and each row's call,
// menu (message, edit, delete) and details.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/time/clock.h"
#include "features/contacts/domain/shared_contact_list.h"
#include "features/contacts/presentation/pages/contacts_page_ports.h"

class QLabel;
class QListView;
class QMenu;
class QStackedLayout;
class AppButton;

namespace contacts {

class ContactBloc;
class ContactRowsModel;
struct ContactState;

class ContactsTab : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { Spinner, Error, Empty, List };
  static constexpr std::chrono::milliseconds kLoadMoreDebounce{400};
  static QString loadMoreDebounceTag() { return QStringLiteral("contacts_debounce"); }

  ContactsTab(ContactBloc* contacts, ContactsPagePorts& ports, std::function<void()> clearSearch,
              QWidget* parent = nullptr);
  ~ContactsTab() override;

  Shown shown() const { return shown_; }
  ContactRowsModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLabel* errorLabel() const { return error_; }
  AppButton* resetButton() const { return reset_; }
  QWidget* emptyPage() const { return emptyPage_; }

  // A stream error: "Error: " and its text until the next list.
  void showStreamError(const QString& error);

  // The row's actions, as a click on them does.
  void tapRow(int row);
  void tapCall(int row);
  // Opens the row's menu beside its button; the menu stays open until chosen or dismissed.
  QMenu* openMenu(int row);
  void chooseMenuEntry(const entities::Contact& contact, ContactMenuValue value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void send(const ContactCommand& c);
  void onList(const SharedContactList& list);
  void onState(const ContactState& s);
  void render();
  void onScrolled(int value);
  QCoro::Task<> editContact(entities::Contact contact);
  void confirmDelete(const entities::Contact& contact);
  void openLink(const std::optional<QString>& url);

  QPointer<ContactBloc> bloc_;
  ContactsPagePorts& ports_;
  std::function<void()> clearSearch_;
  bool hasList_ = false;
  std::optional<QString> streamError_;
  std::optional<qint64> lastTap_;
  core::time::Timer loadMore_;
  core::time::Timer reload_;
  Shown shown_ = Shown::Spinner;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  AppButton* reset_ = nullptr;
  QListView* list_ = nullptr;
  ContactRowsModel* model_ = nullptr;
  QPointer<QMenu> menu_;
};

}  // namespace contacts
