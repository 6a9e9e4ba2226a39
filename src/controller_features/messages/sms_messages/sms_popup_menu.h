#pragma once
// The items of an open conversation's menu: what can be done with the other party, each
// offered only when it applies to the conversation as it is when the menu opens.

#include <QString>
#include <vector>

namespace legacy_models {
struct QlThread;
}

namespace messages {

class SmsMessagesController;

enum class SmsPopupMenuOption {
  makeCall,
  contactInfo,
  search,
  deleteConversation,
  showUnreadMessages,
  saveKestrelioContact,
  saveCRMContact
};

struct SmsPopupMenuItem {
  SmsPopupMenuOption option = SmsPopupMenuOption::search;
  QString icon;
  QString semanticsLabel;
  QString text;
  int height = 0;  // 0: the icon's own size
  int width = 0;
  int sizedBoxWidth = 0;  // the gaps before the icon and between icon and text; 0: none given
  // The gap between icon and text: 5 without an icon, else the given gap, else 2.
  int textGap() const { return icon.isEmpty() ? 5 : (sizedBoxWidth ? sizedBoxWidth : 2); }
};

// A mapping with a contact id.
bool threadHasContact(const legacy_models::QlThread& thread);
// No mapping: neither contact id nor contact name.
bool threadHasNoContact(const legacy_models::QlThread& thread);

// The items, in menu order, built from the controller's state now.
std::vector<SmsPopupMenuItem> smsPopupMenuItems(const SmsMessagesController& c);

}  // namespace messages
