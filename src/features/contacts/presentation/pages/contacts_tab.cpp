/*
 * Shows the contact list, or in its place a spinner, an error or an empty view, and handles taps
 * on the rows. Lists arrive from the holder's stream and fill the row model, states arrive through
 * a listener, and both lead to render(), which picks the page to show. Mouse releases are caught
 * on the list's viewport and sorted into call, menu or row taps. Commands go back to the holder
 * through send(), while calls, dialogs, links and the contact form go through the ports. Work that
 * outlasts a tap, such as an open menu, a form or a dialog, keeps its own copy of the contact,
 * because the model can be refilled meanwhile.
 */
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "components/popup_placement.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "core/coro/lifetime.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "models/participant.h"
#include "resources/contacts_style.h"
#include "widgets/labels.h"

namespace contacts {

namespace S = AppContactsStyle;
using Kind = ContactState::Kind;

namespace {

// Equal stretches above and below hold the child in the middle. The new page takes ownership of
// the child, and it is the returned page, not the child, that belongs in the stack.
QWidget* centred(QWidget* child, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* l = new QVBoxLayout(page);
  l->addStretch(1);
  child->setParent(page);
  l->addWidget(child, 0, Qt::AlignHCenter);
  l->addStretch(1);
  return page;
}

// The address as a decimal number lets the created and disposed log lines of one instance be
// matched.
QString hashText(const void* p) { return QString::number(quintptr(p)); }

}  // namespace

ContactsTab::ContactsTab(ContactBloc* contacts, ContactsPagePorts& ports, std::function<void()> clearSearch,
                         QWidget* parent)
    : QWidget(parent), bloc_(contacts), ports_(ports), clearSearch_(std::move(clearSearch)) {
  setObjectName(QStringLiteral("ContactsTab"));
  app_logger::Log::d(QStringLiteral("ContactsTab CREATED -> ") + hashText(this));
  stack_ = new QStackedLayout(this);
  spinnerPage_ = centred(new LoaderSpinner, this);
  stack_->addWidget(spinnerPage_);

  error_ = ui::styledLabel(QString(), AppContactsText::error(), nullptr, true);
  error_->setObjectName(QStringLiteral("contactsError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setAlignment(Qt::AlignCenter);
  // The wrapper page is not kept in a member, so render() selects it by index 1; it has to remain
  // the second page added to the stack.
  stack_->addWidget(centred(error_, this));

  emptyPage_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(emptyPage_);
    l->setContentsMargins(0, 0, 0, S::sideMargin);
    QWidget* view = noContactAvailable(QStringLiteral("Sorry, no contacts were found."));
    view->setParent(emptyPage_);
    l->addWidget(view, 1);
    reset_ = AppButton::secondary(
        [this] {
          // Clearing the text alone would reach the holder only after the page's search debounce,
          // so a load is sent at once as well.
          if (clearSearch_) clearSearch_();
          send(LoadEvent{});
        },
        QStringLiteral("Reset filters"), AppButton::SecondaryOptions{.size = ButtonSize::small});
    reset_->setObjectName(QStringLiteral("resetFilters"));
    reset_->setParent(emptyPage_);
    l->addWidget(reset_, 0, Qt::AlignHCenter);
  }
  stack_->addWidget(emptyPage_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("contactList"));
  list_->setFrameShape(QFrame::NoFrame);
  // The view takes one row's size for all rows, so the delegate must give every contact the same
  // height.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  model_ = new ContactRowsModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new ContactItem(list_));
  // An item view receives its mouse events on the viewport, so the filter is installed there and
  // not on the list itself.
  list_->viewport()->installEventFilter(this);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { onScrolled(v); });
  stack_->addWidget(list_);

  if (bloc_) {
    connect(&bloc_->contactStream(), &ContactListController::contacts, this,
            [this](const SharedContactList& list) { onList(list); });
    bloc_->listen(this, [this](const ContactState& s) { onState(s); });
  }
  // Comes after the holder is connected, so that the results of the synchronisation are not
  // missed.
  if (ports_.contactCacheEmpty && ports_.contactCacheEmpty()) send(StartSyncEvent{});
  render();
}

ContactsTab::~ContactsTab() {
  app_logger::Log::d(QStringLiteral("ContactsTab DISPOSED -> ") + hashText(this));
  // Cancelled so that a pending load-more or reload does not fire into a tab being destroyed.
  loadMore_.cancel();
  reload_.cancel();
}

void ContactsTab::send(const ContactCommand& c) {
  if (ports_.sentToContacts) ports_.sentToContacts(c);
  deliver(bloc_.data(), c);
}

void ContactsTab::onList(const SharedContactList& list) {
  // Tells "no list yet", which shows the spinner, from "a list with no rows", which shows the
  // empty view. A new list also ends an earlier stream error.
  hasList_ = true;
  streamError_.reset();
  model_->reset(list);
  render();
}

void ContactsTab::showStreamError(const QString& error) {
  streamError_ = error;
  render();
}

void ContactsTab::onState(const ContactState& s) {
  if (!ports_.toast) return;
  if (s.is(Kind::ContactDeleteInProgress))
    ports_.toast(QStringLiteral("Please wait, deleting contact in progress"), QString(), 2000);
  else if (s.is(Kind::ContactDeleteSuccess))
    ports_.toast(QStringLiteral("Contact deleted successfully"), QString(), 0);
  else if (s.is(Kind::ContactDeleteFailed))
    ports_.toast(s.details, QString(), 0);
  // The filters may have changed: the empty view's reset button follows them.
  render();
}

// The first condition that holds wins: a stream error, then a missing list or a running load, then
// no rows, then the list. A running load thus hides rows that are already there.
void ContactsTab::render() {
  const bool searching = bloc_ && bloc_->isLoading();
  if (streamError_) {
    shown_ = Shown::Error;
    error_->setText(QStringLiteral("Error: ") + *streamError_);
    stack_->setCurrentIndex(1);
  } else if (!hasList_ || searching) {
    shown_ = Shown::Spinner;
    stack_->setCurrentWidget(spinnerPage_);
  } else if (model_->rowCount() == 0) {
    shown_ = Shown::Empty;
    // The reset button makes sense only when filters may be the reason for the empty list.
    reset_->setVisible(bloc_ && bloc_->hasActiveFilters());
    stack_->setCurrentWidget(emptyPage_);
  } else {
    shown_ = Shown::List;
    stack_->setCurrentWidget(list_);
  }
}

void ContactsTab::onScrolled(int value) {
  const int max = list_->verticalScrollBar()->maximum();
  // A maximum of 0 means that all rows fit, so there is nothing to scroll towards. Past the
  // threshold each further move restarts the timer, so one request goes out after scrolling
  // pauses.
  if (max <= 0 || value < S::loadMoreAt * max) return;
  loadMore_ = core::time::singleShot(kLoadMoreDebounce, this, [this] { send(LoadMoreEvent{}); });
}

bool ContactsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(event);
    // Other buttons, and releases below the last row, return false and are left to the view. A
    // left release on a row is consumed here.
    if (m->button() != Qt::LeftButton) return false;
    const QModelIndex i = list_->indexAt(m->position().toPoint());
    if (!i.isValid()) return false;
    switch (ContactItem::partAt(list_->visualRect(i), m->position().toPoint())) {
      case ContactItem::Part::call: tapCall(i.row()); break;
      case ContactItem::Part::menu: openMenu(i.row()); break;
      case ContactItem::Part::row: tapRow(i.row()); break;
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ContactsTab::tapRow(int row) {
  const entities::Contact* c = model_->contact(row);
  if (!c) return;
  // Whole seconds, as the clock's seconds tick: 1.9 s after the last accepted tap is
  // still one second.
  const qint64 now = core::time::monotonicMillis();
  // A refused tap does not update lastTap_, so impatient tapping cannot prolong the wait: of taps
  // at 0, 1500 and 2100 ms, the first and the third open the details.
  if (lastTap_ && (now - *lastTap_) / 1000 < 2) return;
  lastTap_ = now;
  if (ports_.openDetails) ports_.openDetails(QStringLiteral("/contacts/contacts-details"), Json{{"contact-details", c->toJson()}});
}

// The attempt is tracked even when the contact cannot be called. If building the participant or
// starting the call throws, the keypad is not opened and the error is printed.
void ContactsTab::tapCall(int row) {
  const entities::Contact* c = model_->contact(row);
  if (!c) return;
  if (ports_.track) ports_.track(QStringLiteral("Initiate Call"), QStringLiteral("contactListTab"));
  if (!canCallContact(*c)) return;
  try {
    const Json participant = models::Participant::makeCallParticipant(*c);
    if (ports_.makeCall) ports_.makeCall(participant);
    if (ports_.navigateToKeypad) ports_.navigateToKeypad();
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error making call: ") + QString::fromUtf8(e.what()));
  }
}

QMenu* ContactsTab::openMenu(int row) {
  const entities::Contact* c = model_->contact(row);
  if (!c) return nullptr;
  // `c` points into the model, whose rows may be replaced while the menu is open, so the actions
  // capture this copy.
  const entities::Contact contact = *c;
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("contactRowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(S::menuWidth);
  QPalette pal = menu->palette();
  pal.setColor(QPalette::Window, ui::color(S::menuGround));
  menu->setPalette(pal);
  menu->setFont(ui::font(AppContactsText::menuEntry()));
  const ContactViewer viewer = ports_.viewer ? ports_.viewer() : ContactViewer{};
  for (const ContactMenuEntry& e : contactMenuEntries(contact, viewer)) {
    // Dimming changes only the look. The entry stays enabled, and chooseMenuEntry() decides what a
    // click on it does.
    const Argb ink = e.dimmed ? S::menuDimmed : AppColors::black;
    QAction* a = menu->addAction(QIcon(ui::icon(e.asset, S::menuEntryIcon, S::menuEntryIcon, ink, devicePixelRatioF())),
                                 e.label);
    a->setData(int(e.value));
    a->setProperty("dimmed", e.dimmed);
    const ContactMenuValue value = e.value;
    connect(a, &QAction::triggered, this, [this, contact, value] { chooseMenuEntry(contact, value); });
  }
  // Each arg() call fills the lowest-numbered markers still left, so the chained calls must stay
  // in the order %1 and %2, %3, then %4 and %5.
  menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:6px;padding:0}"
                                     "QMenu::item{height:%3px;padding:0 12px 0 8px}"
                                     "QMenu::item:selected{background:%4;color:%5}")
                          .arg(ui::color(S::menuGround).name(), ui::color(S::menuBorder).name())
                          .arg(S::menuEntryHeight - 8)
                          .arg(ui::color(S::rowHover).name(), ui::color(AppColors::black).name()));
  // The menu's right edge on the button's right edge, its top 4 below the button; at
  // least 120 wide, wider when a label needs it.
  const int width = std::max(S::menuWidth, menu->sizeHint().width());
  const QRect button = ContactItem::menuRect(list_->visualRect(model_->index(row)));
  // QRect::right() and bottom() name the last pixel inside, hence the + 1. A button 24 wide at x
  // 300 has right() 323; a menu 120 wide then starts at 204 and ends flush at 324.
  const QPoint anchor = list_->viewport()->mapToGlobal(QPoint(button.right() + 1 - width, button.bottom() + 1 + S::menuGap));
  menu_ = menu;
  ui::popupInsideWindow(menu, this, anchor);
  return menu;
}

void ContactsTab::chooseMenuEntry(const entities::Contact& contact, ContactMenuValue value) {
  // The rights are read again here, as they may have changed since the menu was opened.
  const ContactViewer viewer = ports_.viewer ? ports_.viewer() : ContactViewer{};
  switch (value) {
    case ContactMenuValue::message:
      if (ports_.track) ports_.track(QStringLiteral("Send Message"), QStringLiteral("contactListTab"));
      // A contact without phones ends silently, before the permission check, so the toast about
      // the missing right appears only where there is a number to write to.
      if (hasNoPhones(contact)) return;
      if (!viewer.sms) {
        if (ports_.toast) ports_.toast(QStringLiteral("You do not have permission to send message."), QString(), 0);
        return;
      }
      if (ports_.openSms) ports_.openSms(contact);
      return;
    case ContactMenuValue::edit:
      // A CRM contact is not edited in the form; its record link is opened instead.
      if (contact.isCRM()) {
        openLink(contact.deeplinkUrl);
        return;
      }
      if (!mayEditContact(contact, viewer)) return;
      core::spawn(editContact(contact));
      return;
    case ContactMenuValue::remove:
      // No rights are checked yet; the dialog's Delete button does that when it is clicked.
      confirmDelete(contact);
      return;
  }
}

void ContactsTab::openLink(const std::optional<QString>& url) {
  // A missing, empty or unacceptable link is dropped without a message, which keeps the openUrl
  // port's rule that links are checked beforehand.
  if (!url || url->isEmpty() || !isOpenableRecordLink(*url)) return;
  if (ports_.openUrl) ports_.openUrl(*url);
}

// The contact is taken by value because the coroutine runs on after the menu action that holds the
// caller's copy may be gone.
QCoro::Task<> ContactsTab::editContact(entities::Contact contact) {
  QPointer<ContactsTab> self(this);
  dial::ContactFormOpener* form = ports_.contactForm;
  if (!form) co_return;
  std::optional<QString> answer;
  try {
    answer = co_await form->edit(contact);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("ContactsTab: the contact form failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self || !answer) co_return;
  // A merge ends here, without the refetch and reload that follow a plain save.
  if (*answer == QLatin1String("Merged")) {
    if (ports_.toast) ports_.toast(QStringLiteral("Contact merged successfully"), QStringLiteral("Ok"), 0);
    co_return;
  }
  if (ports_.toast) ports_.toast(QStringLiteral("Contact saved successfully"), QStringLiteral("Ok"), 0);
  if (!ports_.refetchContact) co_return;
  // The local copy keeps the callable alive in the coroutine for the whole wait. Afterwards `self`
  // is checked again, since the tab may have gone during this second wait too.
  auto refetch = ports_.refetchContact;
  const bool stored = co_await refetch(contact.id);
  if (!self || !stored) co_return;
  // The timer is held in a member so that the destructor can cancel it.
  reload_ = core::time::singleShot(std::chrono::milliseconds(100), this, [this] { send(LoadEvent{}); });
}

void ContactsTab::confirmDelete(const entities::Contact& contact) {
  if (!ports_.showModal) return;
  // The dialog sits in the modal layer and may outlast the tab, so its handlers hold the ports by
  // pointer and the tab by QPointer. The ports object must therefore outlive the dialog.
  ContactsPagePorts* ports = &ports_;
  QPointer<ContactsTab> self(this);
  auto build = [ports, self, contact](QWidget* parent) -> QWidget* {
    auto dismiss = [ports] {
      if (ports->dismissModal) ports->dismissModal();
    };
    auto* del = AppButton::primaryRed(
        [ports, self, contact, dismiss] {
          const ContactViewer v = ports->viewer ? ports->viewer() : ContactViewer{};
          if (!contact.isCRM()) {
            // With an empty user id nobody counts as the creator, so an empty creator field cannot
            // match it. A user who is neither creator nor admin is refused before dismiss(), which
            // leaves the dialog open.
            const bool mine = !v.userId.isEmpty() && contact.createdByUserId == v.userId;
            if (!mine && !v.isAdmin) return;
            dismiss();
            if (self) self->send(DeleteContactEvent{contact});
            return;
          }
          // For a CRM contact no delete command is sent: the button closes the dialog and opens
          // the record's link. Without a link the click does nothing and the dialog stays.
          if (!contact.deeplinkUrl || contact.deeplinkUrl->isEmpty()) return;
          dismiss();
          if (self) self->openLink(contact.deeplinkUrl);
        },
        QStringLiteral("Delete"));
    del->setObjectName(QStringLiteral("modalDelete"));
    del->setAccessibleName(QStringLiteral("Modal delete button"));
    auto* cancel = AppButton::secondaryDark(dismiss, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("modalCancel"));
    cancel->setAccessibleName(QStringLiteral("Modal cancel button"));
    AppAlertDialog::Options o;
    o.message = QStringLiteral("Are you sure you want to delete this contact?");
    o.actions = {del, cancel};
    o.onClose = dismiss;
    auto* d = new AppAlertDialog(std::move(o), parent);
    d->setObjectName(QStringLiteral("deleteContactDialog"));
    return d;
  };
  ports_.showModal(ui::viewOf(build));
}

}  // namespace contacts
