#pragma once
// The CONTACTS page: the app bar (share and add while CONTACT LIST is shown), the tab
// bar, one search box for the tab shown (debounced 1200 ms, disabled while filters are
// set) with its filter button, and the two tab bodies, each made when first shown and
// kept while the other is shown. The list holders belong to the shell and outlive it.

#include <QPointer>
#include <QWidget>

#include "core/time/clock.h"
#include "features/contacts/presentation/pages/contacts_page_ports.h"

class QStackedWidget;
class QVBoxLayout;
class IconTap;
class SearchBox;
class TextController;
class KestrelioAppBar;

namespace contacts {

class ContactBloc;
class TeammateBloc;
class TabCubit;
class ContactsTab;
class ColleaguesTab;

// Two labels, the selected one underlined.
class ContactsTabBar : public QWidget {
  Q_OBJECT
 public:
  explicit ContactsTabBar(QWidget* parent = nullptr);
  int currentIndex() const { return current_; }
  void setCurrentIndex(int i);
  QSize sizeHint() const override;
  QRect tabRect(int i) const;
  static QString label(int i);

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int current_ = 0;
};

class ContactsPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSearchDebounce{1200};
  static QString searchDebounceTag() { return QStringLiteral("contact_teammate_search_debounce"); }

  ContactsPage(TabCubit& tab, ContactBloc* contacts, TeammateBloc* teammates, ContactsPagePorts& ports,
               QWidget* parent = nullptr);
  ~ContactsPage() override;

  ContactsTabBar* tabBar() const { return bar_; }
  SearchBox* searchBox() const { return search_; }
  TextController* searchText() const { return text_; }
  ContactsTab* contactsTab() const { return contactsTab_; }
  ColleaguesTab* colleaguesTab() const { return colleaguesTab_; }
  IconTap* shareButton() const { return share_; }
  IconTap* addButton() const { return add_; }
  IconTap* importButton() const { return import_; }
  int selectedIndex() const { return selected_; }

  void selectTab(int index);
  // "Reset filters" on an empty list: the shared search text emptied.
  void clearSearchTextField();

 private:
  void onSearchChanged();
  void runSearch();
  void rebuildSearchBox();
  void rebuildActions();
  void share();
  QCoro::Task<> addContact();

  TabCubit& tab_;
  QPointer<ContactBloc> contacts_;
  QPointer<TeammateBloc> teammates_;
  ContactsPagePorts& ports_;
  int selected_ = 0;
  core::time::Timer debounce_;
  TextController* text_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  KestrelioAppBar* appBar_ = nullptr;
  QWidget* actions_ = nullptr;
  IconTap* share_ = nullptr;
  IconTap* add_ = nullptr;
  IconTap* import_ = nullptr;
  ContactsTabBar* bar_ = nullptr;
  QWidget* searchSlot_ = nullptr;
  SearchBox* search_ = nullptr;
  // The search box's own state when last built: rebuilt only when one of them changes.
  int builtFor_ = -1;
  bool builtActive_ = false;
  QStackedWidget* bodies_ = nullptr;
  ContactsTab* contactsTab_ = nullptr;
  ColleaguesTab* colleaguesTab_ = nullptr;
};

}  // namespace contacts
