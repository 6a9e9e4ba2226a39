#pragma once
// One similar contact in the duplicate review: avatar, name with the CRM-coloured person
// icon, "type | entity", "Created by | ..." and, at the right, the menu the user's
// rights allow (none: no button). Tapping the row itself does nothing.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "entities/contact.h"
#include "features/contacts/domain/review_merge_rules.h"

class QMenu;
class IconTap;

namespace contacts {

class ReviewContactWidget : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onMerge;
    std::function<void()> onDelete;
    std::function<void()> onCrm;
  };
  ReviewContactWidget(entities::Contact contact, const ContactViewer& viewer, Actions actions, QWidget* parent = nullptr);

  const entities::Contact& contact() const { return contact_; }
  IconTap* menuButton() const { return menuButton_; }
  const std::vector<ReviewMenuEntry>& entries() const { return entries_; }
  // Pops the menu up under its button (what a tap on the button does).
  QMenu* openMenu();
  // What choosing the entry of that value does.
  void choose(ReviewMenuValue value);

 private:
  entities::Contact contact_;
  Actions actions_;
  std::vector<ReviewMenuEntry> entries_;
  IconTap* menuButton_ = nullptr;
  QPointer<QMenu> menu_;
};

}  // namespace contacts
