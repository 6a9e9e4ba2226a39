/*
 * Builds an open conversation's menu by testing the controller's fields and appending one entry
 * per condition that holds. The two predicates classify the thread by its contact mapping, and the
 * builder combines them with the thread's name, the unread chats and the unread-only view. It only
 * reads the controller, so a later state change needs a new call.
 */
#include "controller_features/messages/sms_messages/sms_popup_menu.h"

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "utils/phone_number_formatter.h"

namespace messages {

bool threadHasContact(const legacy_models::QlThread& thread) { return !thread.contactMapping.contactId.isEmpty(); }

// Not the negation of `threadHasContact`: a mapping with a name but no id fails both tests, so it
// gets neither the contact info entry nor the add-contact ones.
bool threadHasNoContact(const legacy_models::QlThread& thread) {
  return thread.contactMapping.contactId.isEmpty() && thread.contactMapping.contactName.isEmpty();
}

std::vector<SmsPopupMenuItem> smsPopupMenuItems(const SmsMessagesController& c) {
  using O = SmsPopupMenuOption;
  std::vector<SmsPopupMenuItem> items;
  // Null while no thread is set. `hasContact` and `unknownNumber` include that check, so the
  // branches relying on them may dereference `t`.
  const auto* t = c.thread ? &*c.thread : nullptr;
  const bool hasContact = t && threadHasContact(*t);
  const bool callable = hasContact || (t && utils::PhoneNumberFormatter::isNumericWithOptionalPlus(t->name));
  if (callable)
    items.push_back({O::makeCall, QStringLiteral("assets/images/ic_call_outlined.svg"), QStringLiteral("Kebab menu Call"),
                     QStringLiteral("Call ") + c.getThreadTitle()});
  if (hasContact && !t->contactMapping.contactName.isEmpty())
    items.push_back({O::contactInfo, QStringLiteral("assets/images/ic_info32.svg"),
                     QStringLiteral("Kebab menu Contact info"), QStringLiteral("Contact info")});
  if (!c.isUnreadOnly)
    items.push_back({O::search, QStringLiteral("assets/images/Search.svg"), QStringLiteral("Kebab menu Search"),
                     QStringLiteral("Search"), 32, 32});
  if (t)
    items.push_back({O::deleteConversation, QStringLiteral("assets/images/ic_delete32.svg"),
                     QStringLiteral("Kebab menu Delete conversation"), QStringLiteral("Delete conversation")});
  // The trailing 6 is `sizedBoxWidth`, so `textGap()` gives 6 here; the other entries leave it 0
  // and get 2.
  if (!c.unreadChats.empty() && !c.isUnreadOnly)
    items.push_back({O::showUnreadMessages, QStringLiteral("assets/images/mark_unread_chat.svg"),
                     QStringLiteral("Kebab menu show unread messages"), QStringLiteral("Show Unread messages"), 20, 20,
                     6});
  const bool unknownNumber = t && threadHasNoContact(*t) && !t->name.contains(QStringLiteral("(you)"));
  if (unknownNumber)
    items.push_back({O::saveKestrelioContact, QStringLiteral("assets/images/add_unknown_contact.svg"),
                     QStringLiteral("Kebab menu Kestrelio contact"), QStringLiteral("Add contact in Kestrelio"), 32,
                     32});
  if (unknownNumber && c.allowNewEntityForUnknownNumber)
    items.push_back({O::saveCRMContact, QStringLiteral("assets/images/ic_add_crm_contact.svg"),
                     QStringLiteral("Kebab menu CRM contact"), QStringLiteral("Add contact in CRM"), 32, 32});
  return items;
}

}  // namespace messages
