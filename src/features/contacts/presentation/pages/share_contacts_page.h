#pragma once
// The bulk sharing page in the home screen's sliding panel: the user's private
// contacts with a search box, a "Select all" / "Clear All" toggle, rows selected by
// tapping, and "Share" (at most 50 at a time) and "Cancel". The request runs behind
// the waiting dialog; a success closes the panel and refreshes the contact list.

#include <QPointer>
#include <QWidget>

#include "features/contacts/presentation/bloc/share_contacts_bloc.h"
#include "features/contacts/presentation/pages/import_share_ports.h"

class AppButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class SearchBox;
class TextController;

namespace contacts {

class SelectableContactList;

class ShareContactsPage : public QWidget {
  Q_OBJECT
 public:
  ShareContactsPage(ShareContactsBloc& bloc, TextController* searchController, ImportSharePorts& ports,
                    QWidget* parent = nullptr);

  SearchBox* searchBox() const { return search_; }
  QPushButton* toggle() const { return toggle_; }
  SelectableContactList* list() const { return list_; }
  QWidget* buttonPanel() const { return panel_; }
  AppButton* shareButton() const { return share_; }
  AppButton* cancelButton() const { return cancel_; }
  QLabel* emptyText() const { return empty_; }

  void share();

 private:
  void render(const ShareContactState& state);
  void react(const ShareContactState& state);

  ShareContactsBloc& bloc_;
  ImportSharePorts& ports_;
  TextController* text_;
  SearchBox* search_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QPushButton* toggle_ = nullptr;
  SelectableContactList* list_ = nullptr;
  QWidget* panel_ = nullptr;
  AppButton* share_ = nullptr;
  AppButton* cancel_ = nullptr;
  QLabel* empty_ = nullptr;
  QPointer<QWidget> window_;
};

// Provides a new ShareContactsBloc over the private contacts, loads them at once, and
// shows the page.
class ShareContacts : public QWidget {
  Q_OBJECT
 public:
  ShareContacts(std::vector<entities::Contact> contacts, ImportSharePorts& ports, QWidget* parent = nullptr);
  ShareContactsBloc& bloc() const { return *bloc_; }
  ShareContactsPage* page() const { return page_; }

 private:
  ShareContactsBloc* bloc_;
  ShareContactsPage* page_;
};

}  // namespace contacts
