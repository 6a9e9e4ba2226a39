/*
 * Builds the contacts page from an app bar, a two-tab bar, one shared search box and a stack of
 * list bodies, and turns what the user does into commands for the two list holders. A tab change
 * travels from the bar's signal into the page, which records the index first, because the action
 * buttons, the search box and the search itself all read it. Typed text passes through a debounce
 * timer before it becomes a search for the tab then selected. Holder states flow back through
 * listeners that refresh the buttons and replace the search box when its filter state has changed.
 * Both holders may be null, in which case commands are dropped.
 */
#include "features/contacts/presentation/pages/contacts_page.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "core/coro/lifetime.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/tab_cubit.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/pages/colleagues_tab.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "loggers/app_logger.h"
#include "resources/contacts_style.h"

namespace contacts {

namespace S = AppContactsStyle;

// The generic lambda calls the `add` overload for the event type held by the variant, so a type
// added to ContactCommand needs a matching `add` on the holder or this stops compiling.
void deliver(ContactBloc* holder, const ContactCommand& command) {
  if (!holder) return;
  std::visit([holder](const auto& e) { holder->add(e); }, command);
}

void deliver(TeammateBloc* holder, const TeammateCommand& command) {
  if (!holder) return;
  std::visit([holder](const auto& e) { holder->add(e); }, command);
}

// The function-local static is built on the first call and each later call returns the same
// object, so ports filled through this reference are seen by all who hold it.
ContactsPagePorts& ContactsPagePorts::program() {
  static ContactsPagePorts ports;
  return ports;
}

// ---- the tab bar

ContactsTabBar::ContactsTabBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("contactsTabBar"));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Contacts tab"));
}

QString ContactsTabBar::label(int i) { return i == 0 ? QStringLiteral("CONTACT LIST") : QStringLiteral("COLLEAGUES"); }

QSize ContactsTabBar::sizeHint() const { return {400, S::tabBarHeight}; }

// Both edges come from the same integer formula, so the tabs meet without gap or overlap at odd
// widths: 401 gives x 0 to 200 for the first tab and 200 to 401 for the second.
QRect ContactsTabBar::tabRect(int i) const {
  const int x0 = width() * i / 2;
  const int x1 = width() * (i + 1) / 2;
  return QRect(x0, 0, x1 - x0, height());
}

void ContactsTabBar::setCurrentIndex(int i) {
  // Indices other than 0 and 1 and the tab already selected are ignored, so currentChanged is
  // emitted for real changes only.
  if (i < 0 || i > 1 || i == current_) return;
  current_ = i;
  setAccessibleName(i == 0 ? QStringLiteral("Contacts tab") : QStringLiteral("Teammates tab"));
  update();
  Q_EMIT currentChanged(i);
}

void ContactsTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::tabBaseLine), 1));
  p.drawLine(0, height() - 1, width(), height() - 1);
  for (int i = 0; i < 2; ++i) {
    const QRect r = tabRect(i);
    const AppTextStyle style = AppContactsText::tab(i == current_);
    p.setFont(ui::font(style));
    p.setPen(ui::color(style.color));
    p.drawText(r, Qt::AlignCenter, label(i));
    // The underline is drawn after the base line and at the same bottom edge, so it covers that
    // line under the selected tab.
    if (i == current_)
      p.fillRect(QRect(r.left(), height() - S::tabUnderlineThickness, r.width(), S::tabUnderlineThickness),
                 ui::color(S::tabUnderline));
  }
}

void ContactsTabBar::mouseReleaseEvent(QMouseEvent* e) {
  // The tab rectangles do not overlap, so one release selects at most one tab.
  for (int i = 0; i < 2; ++i)
    if (tabRect(i).contains(e->position().toPoint())) setCurrentIndex(i);
}

// ---- the page

ContactsPage::ContactsPage(TabCubit& tab, ContactBloc* contacts, TeammateBloc* teammates, ContactsPagePorts& ports,
                           QWidget* parent)
    : QWidget(parent), tab_(tab), contacts_(contacts), teammates_(teammates), ports_(ports) {
  setObjectName(QStringLiteral("ContactsPage"));
  setProperty("kqPage", QStringLiteral("ContactsPage"));
  // A plain child widget does not paint its palette's Window colour by itself; without this the
  // background set below would not show.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  setPalette(pal);
  text_ = new TextController(this);

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  actions_ = new QWidget(this);
  auto* al = new QHBoxLayout(actions_);
  al->setContentsMargins(0, 0, 0, 0);
  al->setSpacing(8);
  share_ = new IconTap(QStringLiteral("assets/images/share.svg"), QSize(S::appBarAction, S::appBarAction),
                       QSize(S::appBarAction, S::appBarAction), std::nullopt, actions_);
  share_->setObjectName(QStringLiteral("shareContacts"));
  share_->setAccessibleName(QStringLiteral("Share contacts"));
  connect(share_, &IconTap::clicked, this, [this] { share(); });
  add_ = new IconTap(QStringLiteral("assets/images/add_non_crm_contact.svg"), QSize(S::appBarAction, S::appBarAction),
                     QSize(S::appBarAction, S::appBarAction), std::nullopt, actions_);
  add_->setObjectName(QStringLiteral("addContact"));
  add_->setAccessibleName(QStringLiteral("Add contact"));
  // The coroutine is started without waiting for it, so the page stays usable while the form is
  // open.
  connect(add_, &IconTap::clicked, this, [this] { core::spawn(addContact()); });
  import_ = new IconTap(QStringLiteral("assets/images/ic_download.svg"), QSize(S::appBarAction, S::appBarAction),
                        QSize(S::appBarAction, S::appBarAction), std::nullopt, actions_);
  import_->setObjectName(QStringLiteral("importContacts"));
  import_->setAccessibleName(QStringLiteral("Import contacts"));
  connect(import_, &IconTap::clicked, this, [this] {
    if (ports_.openImportContacts) ports_.openImportContacts();
  });
  al->addWidget(share_);
  al->addWidget(import_);
  al->addWidget(add_);
  KestrelioAppBar::Options o;
  o.title = QStringLiteral("CONTACTS");
  o.actions = {actions_};
  appBar_ = new KestrelioAppBar(o, this);
  column_->addWidget(appBar_);

  bar_ = new ContactsTabBar(this);
  auto* barRow = new QHBoxLayout;
  barRow->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  barRow->addWidget(bar_);
  column_->addLayout(barRow);
  column_->addSpacing(S::sectionGap);

  searchSlot_ = new QWidget(this);
  auto* sl = new QVBoxLayout(searchSlot_);
  sl->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(searchSlot_);
  column_->addSpacing(S::sectionGap);

  bodies_ = new QStackedWidget(this);
  column_->addWidget(bodies_, 1);
  // This tab is made before the first load command is sent, so its listeners are in place for the
  // answer. With an empty contact cache its constructor sends StartSyncEvent ahead of that
  // command.
  contactsTab_ = new ContactsTab(contacts_.data(), ports_, [this] { clearSearchTextField(); }, bodies_);
  bodies_->addWidget(contactsTab_);

  // Page first shown.
  auto sendContact = [this](const ContactCommand& c) {
    if (ports_.sentToContacts) ports_.sentToContacts(c);
    deliver(contacts_.data(), c);
  };
  auto sendTeammate = [this](const TeammateCommand& c) {
    if (ports_.sentToTeammates) ports_.sentToTeammates(c);
    deliver(teammates_.data(), c);
  };
  // The page starts with an empty search text. A search the holder still carries from the
  // page's last visit would narrow later filter requests unseen, so it is cleared: an
  // empty search reloads as LoadEvent does.
  if (contacts_ && !contacts_->searchQuery().value_or(QString()).isEmpty())
    sendContact(SearchEvent{QString()});
  else
    sendContact(LoadEvent{});
  // Colleagues are requested at once, although their tab is not built until it is first selected.
  sendTeammate(LoadTeammates{});
  // The order matters: the index is stored before the rebuilds that read it, and the colleagues
  // tab exists before it is made current and before its list is requested again.
  connect(bar_, &ContactsTabBar::currentChanged, this, [this, sendTeammate](int index) {
    selected_ = index;
    tab_.setIndex(index);
    if (index == 1 && !colleaguesTab_) {
      colleaguesTab_ = new ColleaguesTab(teammates_.data(), ports_, [this] { clearSearchTextField(); }, bodies_);
      bodies_->addWidget(colleaguesTab_);
    }
    bodies_->setCurrentWidget(index == 1 ? static_cast<QWidget*>(colleaguesTab_) : contactsTab_);
    if (index == 1) sendTeammate(LoadTeammates{});
    rebuildActions();
    rebuildSearchBox();
  });
  connect(text_, &TextController::textChanged, this, [this] { onSearchChanged(); });
  // The user's sharing right may arrive after the page: the actions follow each state.
  if (contacts_) contacts_->listen(this, [this](const ContactState&) {
    rebuildActions();
    rebuildSearchBox();
  });
  // Teammate states touch only the search box, since the action buttons depend on the tab and the
  // viewer's rights.
  if (teammates_) teammates_->listen(this, [this](const TeammateState&) { rebuildSearchBox(); });
  rebuildActions();
  rebuildSearchBox();
}

ContactsPage::~ContactsPage() {
  // The list holders belong to the shell: they serve the page again when it is shown anew.
  debounce_.cancel();
}

// Goes through the bar, whose signal does the page's switching, so code and clicks take the same
// path.
void ContactsPage::selectTab(int index) { bar_->setCurrentIndex(index); }

void ContactsPage::clearSearchTextField() { text_->clear(); }

void ContactsPage::onSearchChanged() {
  // Each change replaces the pending timer: edits at 0, 500 and 900 ms give one search at 2100 ms.
  // A change reported by both the controller and the search box therefore still ends in one
  // search.
  debounce_ = core::time::singleShot(kSearchDebounce, this, [this] { runSearch(); });
}

// Text and tab are read when this runs, not when the user typed. "  ann " is sent as "ann", and an
// empty text is sent too, as a search with an empty query.
void ContactsPage::runSearch() {
  const QString query = text_->text().trimmed();
  if (selected_ == 1) {
    if (ports_.track) ports_.track(QStringLiteral("Search Contact"), QStringLiteral("colleaguesTabSearch"));
    const TeammateCommand c = OnSearchTeammates{query};
    if (ports_.sentToTeammates) ports_.sentToTeammates(c);
    deliver(teammates_.data(), c);
  } else {
    if (ports_.track) ports_.track(QStringLiteral("Search Contact"), QStringLiteral("contactListTab"));
    const ContactCommand c = SearchEvent{query};
    if (ports_.sentToContacts) ports_.sentToContacts(c);
    deliver(contacts_.data(), c);
  }
}

void ContactsPage::rebuildActions() {
  const bool list = selected_ == 0;
  // The rights are asked for on each call; without a viewer port a default ContactViewer is used.
  const ContactViewer v = ports_.viewer ? ports_.viewer() : ContactViewer{};
  share_->setVisible(list && v.sharedContact);
  add_->setVisible(list);
  import_->setVisible(list);
  actions_->setVisible(list);
}

void ContactsPage::rebuildSearchBox() {
  // A missing holder counts as having no active filters, so the box stays enabled.
  const bool active = selected_ == 1 ? (teammates_ && teammates_->hasActiveFilters())
                                     : (contacts_ && contacts_->hasActiveFilters());
  // This runs on every holder state, so an unchanged box is kept; replacing it each time would
  // disturb a user who is typing. The first call always builds, as there is no box yet.
  if (search_ && builtFor_ == selected_ && builtActive_ == active) return;
  builtFor_ = selected_;
  builtActive_ = active;
  rebuildActions();
  SearchBox::Options o;
  o.hint = active ? QStringLiteral("Please reset filters")
                  : (selected_ == 1 ? QStringLiteral("Search by name or number") : QStringLiteral("Search by number or contact"));
  o.margin = QMargins(S::sideMargin, 0, S::sideMargin, 0);
  o.controller = text_;
  o.onChanged = [this](const QString&) { onSearchChanged(); };
  o.onFilterTap = [this] {
    // The filters replace the search: with them on, the box takes no text, and an old
    // text left in it would look stuck. The list goes back to all before they apply.
    if (!text_->text().isEmpty()) {
      text_->clear();
      // Clearing the text may have started the debounce. It is cancelled and the empty search sent
      // now, so that it goes out before the filter panel opens and not a second time later.
      debounce_.cancel();
      runSearch();
    }
    if (selected_ == 1) {
      if (ports_.openTeamFilter) ports_.openTeamFilter();
    } else if (ports_.openContactFilter) {
      ports_.openContactFilter();
    }
  };
  o.isFilterActive = active;
  o.isEnabled = !active;
  auto* next = new SearchBox(std::move(o), searchSlot_);
  next->setObjectName(QStringLiteral("contactsSearch"));
  // The text lives in the page's controller, so it survives the swap. deleteLater keeps the old
  // box alive until control is back in the event loop, in case one of its own handlers led here.
  if (search_) {
    searchSlot_->layout()->removeWidget(search_);
    search_->hide();
    search_->deleteLater();
  }
  search_ = next;
  searchSlot_->layout()->addWidget(search_);
}

// Gathers from the holder's whole contact set, not from the rows shown. The panel opens even if no
// contact is private, then with an empty list.
void ContactsPage::share() {
  if (!contacts_ || !ports_.openBulkSharing) return;
  std::vector<entities::Contact> privates;
  for (const entities::Contact& c : contacts_->allContacts())
    if (c.isPrivate()) privates.push_back(c);
  ports_.openBulkSharing(std::move(privates));
}

QCoro::Task<> ContactsPage::addContact() {
  // The page can be destroyed while the form is open, so after the wait `self` is checked before
  // any member is touched. An empty result ends without a toast.
  QPointer<ContactsPage> self(this);
  dial::ContactFormOpener* form = ports_.contactForm;
  if (!form) co_return;
  std::optional<QString> result;
  try {
    result = co_await form->create();
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("ContactsPage: the contact form failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self || !result) co_return;
  // A merge into a similar contact created nothing.
  const QString told = *result == QStringLiteral("Merged") ? QStringLiteral("Contact merged successfully")
                                                           : QStringLiteral("Contact created successfully");
  if (ports_.toast) ports_.toast(told, QStringLiteral("Ok"), 0);
}

}  // namespace contacts
