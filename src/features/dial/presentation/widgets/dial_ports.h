#pragma once
// What the KEYPAD tab reaches outside its own subsystem, each through a small
// interface the program fills in: the contact form and the CRM entity sheet of the
// contacts feature, the live feed's top-padding flag, the modal layer of the
// application state holder and the toasts.

#include "core/navigation/view_ref.h"
#include "entities/contact.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace dial {

// Opens the form that creates a contact kept by the service with the number filled
// in; completes with the saved contact, or none when left without saving.
class ContactFormOpener {
 public:
  virtual ~ContactFormOpener() = default;
  virtual QCoro::Task<std::optional<entities::Contact>> open(QString phoneNumber) = 0;
  // Opens the form for a new contact without a number; completes as edit does ("Merged"
  // after a merge into a similar contact), so that the opener can tell a merge from a save.
  virtual QCoro::Task<std::optional<QString>> create() {
    const std::optional<entities::Contact> saved = co_await open(QString());
    co_return saved ? std::optional<QString>(QStringLiteral("Success")) : std::nullopt;
  }
  // Opens the form on an existing service-kept contact; completes with "Merged" after a
  // merge, another text after a save, none when left without saving. A form that
  // cannot edit leaves at once.
  virtual QCoro::Task<std::optional<QString>> edit(entities::Contact contact) {
    (void)contact;
    co_return std::nullopt;
  }
};

// Makes the sheet content where the user picks a CRM entity type.
class CrmEntitySheetOpener {
 public:
  virtual ~CrmEntitySheetOpener() = default;
  virtual QWidget* content(QWidget* parent) = 0;
};

// The live feed's flag: the user is an agent whose own live-feed call is in progress.
class LiveFeedPaddingSource {
 public:
  virtual ~LiveFeedPaddingSource() = default;
  virtual bool isAdjustTopPadding() const = 0;
};

struct DialPorts {
  ContactFormOpener* contactForm = nullptr;
  CrmEntitySheetOpener* crmSheet = nullptr;
  LiveFeedPaddingSource* liveFeed = nullptr;
  std::function<void(core::navigation::ViewRef)> showModal;  // AppShowModalEvent
  std::function<void()> dismissModal;                        // AppDismissModalEvent(false)
  std::function<void(const QString& text, const QString& button)> toast;
  // The company allows new CRM records for unknown numbers.
  std::function<bool()> allowNewEntityForUnknownNumber;
  // CRM contacts are restricted for the user (role or settings).
  std::function<bool()> crmContactsRestricted;

  // The program's: AppBloc's modal events and toasts; the contacts and live-feed
  // pieces stay empty until those features register theirs.
  static DialPorts& program();
};

}  // namespace dial
