#pragma once
// The contact form and the add-to-existing sheet in the program: the route
// "/contact/edit", the keypad's, the call history's and the CONTACTS page's form
// openers, and the sheet the call history (and the SMS conversation menu) opens for a
// number. Its "Review similar contacts" opens the duplicate review (set by
// installContactForm; without one the dialog only closes).

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "entities/contact.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/dial/presentation/widgets/dial_ports.h"

namespace contacts {
class ReviewSimilarContactsOpener;
}

namespace app {

class ContactFormWiring final : public dial::ContactFormOpener, public call_activity::AddToExistingContactOpener {
 public:
  static ContactFormWiring& program();

  // The duplicate review the form hands similar contacts to; none: the dialog only closes.
  void setReviewOpener(contacts::ReviewSimilarContactsOpener* opener) { review_ = opener; }
  contacts::ReviewSimilarContactsOpener* reviewOpener() const { return review_; }

  // The two ports other features take (the SMS menu among them).
  dial::ContactFormOpener* contactForm() { return this; }
  call_activity::AddToExistingContactOpener* addToExisting() { return this; }

  // A new contact, the number (when given) in its primary phone; the contact as the
  // form described it after a save, none when left.
  QCoro::Task<std::optional<entities::Contact>> open(QString phoneNumber) override;
  // The CONTACTS page's new contact: the form's own result ("Merged" after a merge).
  QCoro::Task<std::optional<QString>> create() override;
  // The route "/contact/edit": "Merged" after a merge, another text after a save.
  QCoro::Task<std::optional<QString>> edit(entities::Contact contact) override;
  // The form in its add-to-existing mode.
  QCoro::Task<std::optional<QString>> addToExistingContact(entities::Contact contact, QString number);
  // The sheet "SELECT CONTACT" for the number, with a holder of its own.
  QWidget* content(const QString& calleePhone, QWidget* parent) override;

  // Pushes the form and waits for its result.
  static QCoro::Task<std::optional<QString>> pushForm(Json extra);

 private:
  contacts::ReviewSimilarContactsOpener* review_ = nullptr;
};

// Registers "/contact/edit" and fills the keypad's, the history's and the CONTACTS
// page's form and sheet ports.
void installContactForm();

}  // namespace app
