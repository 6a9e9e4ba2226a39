#pragma once
// VIEW CONTACT: one contact with its name, CRM entity, company, numbers, e-mail
// addresses and postal address; call and SMS tiles, and "Open in CRM". It renders the
// details holder's contact and calls, messages and navigates through its ports.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"
#include "resources/app_style.h"
#include "features/contacts/presentation/bloc/contact_detail_bloc.h"
#include "features/contacts/presentation/widgets/crm_button.h"

#include <QMenu>
class QVBoxLayout;

namespace bloc {
class BrowserExtensionBloc;
}

namespace contacts {

struct ContactDetailsPorts {
  std::function<void(const Json& participant)> makeCall;  // OnMakeCallEvent to the call holder
  std::function<void()> navigateToKeypad;                 // shows the keypad tab with the call
  std::function<void()> back;                             // closes the screen (the router's pop)
  // The conversation with a number, or a new message to it.
  std::function<void(const QString& number)> openSms;
  // The signed-in user's `sms` setting; a missing record or value is false.
  std::function<bool()> smsAllowed;
  std::function<void(const QString& text)> toast;
  std::function<void(const QString& event, const QString& pageSource)> track;
  std::function<void(const QString& screen)> screenView;
  // Puts a copied number on the clipboard (the system clipboard when none).
  std::function<void(const QString& text)> copy;
  CrmButtonPorts crm;
};

// An action tile: the icon centred on a rounded tile, bordered while the pointer is over it.
class ButtonBody : public QWidget {
  Q_OBJECT
 public:
  ButtonBody(const QString& iconAsset, Argb iconColor, std::function<void()> onTap, QWidget* parent = nullptr);
  bool isHovered() const { return hovered_; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString icon_;
  Argb iconColor_;
  std::function<void()> onTap_;
  bool hovered_ = false;
};

class ContactDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kPageSource = QStringLiteral("contactDetails");
  static inline const QString kNoSmsRight = QStringLiteral("You do not have permission to send message.");

  ContactDetailsScreen(ContactDetailBloc& detail, bloc::BrowserExtensionBloc* extension, ContactDetailsPorts ports,
                       QWidget* parent = nullptr);

  // The number of a phone entry: its e164number, else its number, else "".
  static QString entryNumber(const entities::NonCrmPhonesTypes& phone);
  // The entity line; empty without an entity.
  static QString entityLine(const entities::Contact& contact);
  // The flag name of a number ("gb" for a number of en-GB); empty when none.
  static QString menuFlagName(const QString& number);

  void handleCallClick(int index);
  void handleSmsClick(int index);
  // Taps of the tiles: act on the single entry or open the number menu.
  void tapCall();
  void tapSms();
  // The tile menu while open, else none.
  QMenu* tileMenu() const { return menu_; }
  ButtonBody* callTile() const { return callTile_; }
  ButtonBody* smsTile() const { return smsTile_; }
  CrmButton* crmButton() const { return crm_; }
  QWidget* body() const { return body_; }

 private:
  void render(const ContactDetailState& s);
  void tap(ButtonBody* tile, void (ContactDetailsScreen::*action)(int));
  std::vector<entities::NonCrmPhonesTypes> phones() const;

  ContactDetailBloc& detail_;
  QPointer<bloc::BrowserExtensionBloc> extension_;
  ContactDetailsPorts ports_;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  ButtonBody* callTile_ = nullptr;
  ButtonBody* smsTile_ = nullptr;
  CrmButton* crm_ = nullptr;
  QPointer<QMenu> menu_;
};

}  // namespace contacts
