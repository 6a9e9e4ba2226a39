/*
 * Runs the conversation's popup menu and carries out the chosen action. exec() shows the entries,
 * and choose() dispatches to the controller, to the screen's callbacks or to the ports, which are
 * optional functions supplied by the program. Several actions wait for a contact read or a dialog,
 * during which the menu object, the controller or the screen may go away, so they check again
 * before continuing. After exec() the object deletes itself, either on dismissal or once the
 * action ends.
 */
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "components/popup_placement.h"

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "loggers/log_output.h"
#include "entities/teammate.h"
#include "models/participant.h"
#include "components/icon.h"
#include "resources/app_style.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace messages {

namespace {

void printLine(const QString& text) { loggers::printLine(QStringLiteral("[SmsConversationMenu] ") + text); }

}  // namespace

// One shared instance, created on first use. The constructor takes its ports by value, so a menu
// holds its own set.
SmsConversationMenuPorts& SmsConversationMenuPorts::program() {
  static SmsConversationMenuPorts ports;
  return ports;
}

SmsConversationMenu::SmsConversationMenu(SmsMessagesController* controller, QWidget* screen,
                                         SmsConversationMenuPorts ports, QObject* parent)
    : QObject(parent), controller_(controller), screen_(screen), ports_(std::move(ports)) {}

std::vector<SmsPopupMenuItem> SmsConversationMenu::items() const {
  return controller_ ? smsPopupMenuItems(*controller_) : std::vector<SmsPopupMenuItem>{};
}

// Checked after a wait, so that a call or a page does not start from a conversation the user has
// left.
bool SmsConversationMenu::screenShown() const { return screen_ && screen_->isVisible(); }

// The object must be on the heap, since both outcomes end in deleteLater(), and the caller should
// not keep using it afterwards.
void SmsConversationMenu::exec(QWidget* anchor) {
  QMenu menu(anchor);
  menu.setObjectName(QStringLiteral("conversationMenuList"));
  for (const SmsPopupMenuItem& item : items()) {
    QAction* a = menu.addAction(item.text);
    // A size of 0 means unset and becomes 24, while 18 stays 18.
    const int w = item.width ? item.width : 24;
    const int h = item.height ? item.height : 24;
    a->setIcon(QIcon(ui::icon(item.icon, w, h, AppColors::grey)));
    // The option travels as an integer and is converted back once an action is chosen.
    a->setData(int(item.option));
    a->setObjectName(item.semanticsLabel);
    a->setToolTip(item.semanticsLabel);
  }
  QAction* chosen = ui::execInsideWindow(menu, anchor, ui::globalRect(anchor));
  if (!chosen) {
    deleteLater();
    return;
  }
  // The choice may wait (a contact read, a dialog): the menu object lives until it ends.
  auto run = [](QPointer<SmsConversationMenu> self, SmsPopupMenuOption o) -> QCoro::Task<> {
    co_await self->choose(o);
    // The menu may have been destroyed during the wait, for instance along with its parent.
    if (self) self->deleteLater();
  };
  core::spawn(run(this, SmsPopupMenuOption(chosen->data().toInt())), "SmsConversationMenu::choose");
}

// Without a controller nothing happens, whichever option was chosen.
QCoro::Task<> SmsConversationMenu::choose(SmsPopupMenuOption option) {
  using O = SmsPopupMenuOption;
  QPointer<SmsMessagesController> c = controller_;
  if (!c) co_return;
  switch (option) {
    case O::makeCall:
      co_await makeCall();
      break;
    case O::contactInfo:
      co_await contactInfo();
      break;
    case O::search:
      // The screen's callback takes precedence; without one, the search state is set directly and
      // listeners are notified.
      if (onSearch) {
        onSearch();  // the screen also focuses its search field
      } else {
        c->isSearchMode = true;
        c->notify();
      }
      break;
    case O::showUnreadMessages:
      if (onShowUnread) {
        onShowUnread();
      } else {
        c->createUnreadChatWidgetList();
        // The unread view is turned on only when there are unread messages, so the conversation is
        // not replaced by an empty list.
        if (!c->unreadChats.empty()) c->isUnreadOnly = true;
        c->notify();
      }
      break;
    case O::deleteConversation:
      // Without a thread there is neither a tracking event nor a dialog.
      if (c->thread) {
        c->track(QStringLiteral("Click OnDeleteConversation"));
        co_await c->showDeleteConversationDialog();
      }
      break;
    case O::saveKestrelioContact:
      co_await showAddNonCRMContactPopUp();
      break;
    case O::saveCRMContact:
      saveCRMContact();
      break;
  }
}

// A set queryContact function replaces the API call. Awaiting here, rather than handing the task
// on, keeps the local api object alive until the read ends.
QCoro::Task<std::optional<legacy_models::QlContact>> SmsConversationMenu::readContact(QString id) {
  if (queryContact) co_return co_await queryContact(id);
  legacy_graphql::ApiContacts api;
  co_return co_await api.queryContact(id);
}

// The order matters: the call starts first, then the conversation closes and the keypad opens. If
// starting the call throws, the conversation stays open and the error is only logged.
void SmsConversationMenu::startCall(const QString& number) {
  try {
    // Throwing sends a missing port down the same logging path as a failed call.
    if (!ports_.makeCall) throw std::runtime_error("no call state holder");
    ports_.makeCall(models::Participant::makeCallParticipant(Json{{"number", number.toStdString()}}));
    if (ports_.popConversation) ports_.popConversation();
    if (ports_.navigateToKeypad) ports_.navigateToKeypad();
  } catch (const std::exception& e) {
    printLine(QStringLiteral("Call failed: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> SmsConversationMenu::makeCall() {
  QPointer<SmsMessagesController> c = controller_;
  if (!c || !c->thread) co_return;
  // Taken before the wait, because afterwards it is the only way to tell whether this object still
  // exists.
  auto alive = lifetime_.guard();
  if (ports_.track) ports_.track(QStringLiteral("callInitiated"), QStringLiteral("messageContactMenu"));
  // Copied so that a change of the controller's thread during the contact read cannot affect this
  // call.
  const legacy_models::QlThread thread = *c->thread;
  if (threadHasContact(thread)) {
    const std::optional<legacy_models::QlContact> contact = co_await readContact(thread.contactMapping.contactId);
    // The guard comes first, since screenShown() reads members of this object. A contact without
    // numbers ends the action, with no fallback to the thread's name.
    if (!alive || !contact || contact->numbers.isEmpty() || !screenShown()) co_return;
    startCall(contact->numbers.front());
    co_return;
  }
  if (!screenShown()) co_return;
  // With no contact linked, the thread's name is what gets dialled.
  startCall(thread.name);
}

// Applies only to threads linked to a contact. The contact is read anew and passed to the details
// page as JSON.
QCoro::Task<> SmsConversationMenu::contactInfo() {
  QPointer<SmsMessagesController> c = controller_;
  if (!c || !c->thread || !threadHasContact(*c->thread)) co_return;
  auto alive = lifetime_.guard();
  const std::optional<legacy_models::QlContact> contact = co_await readContact(c->thread->contactMapping.contactId);
  if (!alive || !contact || !screenShown()) co_return;
  if (ports_.pushRoute)
    ports_.pushRoute(QStringLiteral("/contacts/contacts-details"), Json{{"contact-details", contact->toJSON()}});
}

// Needs a thread and the port that asks how to save; lacking either, it ends silently.
QCoro::Task<> SmsConversationMenu::showAddNonCRMContactPopUp() {
  QPointer<SmsMessagesController> c = controller_;
  if (!c || !c->thread || !ports_.chooseSaveWay) co_return;
  auto alive = lifetime_.guard();
  // The thread's number, not its title: a title such as "(Ext: 12345)" is no number
  // to store on a contact.
  const QString number = c->thread->name;
  const SaveContactChoice choice = co_await ports_.chooseSaveWay(screen_);
  // The user may take any time to answer, so the object is checked before its ports are used
  // again.
  if (!alive) co_return;
  switch (choice) {
    case SaveContactChoice::createNew: {
      dial::ContactFormOpener* form = ports_.contactForm ? ports_.contactForm() : nullptr;
      // The form is optional in the program, so its absence is logged and nothing is saved.
      if (!form) {
        printLine(QStringLiteral("Create new contact: the contact form is not in this program"));
        co_return;
      }
      const std::optional<entities::Contact> saved = co_await form->open(number);
      if (saved && ports_.toast) ports_.toast(QStringLiteral("Contact created successfully"), QStringLiteral("Ok"));
      break;
    }
    case SaveContactChoice::addToExisting:
      showAddToExistingContactSheet(number);
      break;
    case SaveContactChoice::cancel:
      break;
  }
}

// Three things are needed: the opener, the port that shows a sheet, and the screen. If one is
// missing, a line is logged and no sheet appears.
void SmsConversationMenu::showAddToExistingContactSheet(const QString& number) {
  call_activity::AddToExistingContactOpener* opener = ports_.addToExisting ? ports_.addToExisting() : nullptr;
  if (!opener || !ports_.showSheet || !screen_) {
    printLine(QStringLiteral("Add to existing contact: the sheet is not in this program"));
    return;
  }
  QWidget* content = opener->content(number, screen_);
  // An opener that returns no widget leaves the screen as it is.
  if (content) ports_.showSheet(content, screen_, QString(), 0.75);
}

// Follows the same pattern as the existing-contact sheet, but the picker is given only the screen,
// not the thread's number.
void SmsConversationMenu::saveCRMContact() {
  dial::CrmEntitySheetOpener* opener = ports_.crmSheet ? ports_.crmSheet() : nullptr;
  if (!opener || !ports_.showSheet || !screen_) {
    printLine(QStringLiteral("Add contact in CRM: the entity picker is not in this program"));
    return;
  }
  QWidget* content = opener->content(screen_);
  if (content) ports_.showSheet(content, screen_, QStringLiteral("Add contact in CRM").toUpper(), 0.5);
}

}  // namespace messages
