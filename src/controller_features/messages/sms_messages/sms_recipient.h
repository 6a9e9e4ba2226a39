#pragma once
// The recipient of a new message: the number chip made from typed text, the contact
// suggestions, a changed recipient (which turns the screen into an existing
// conversation with that number) and the first send (which creates the conversation).

#include "controller_features/legacy_models/ql_contact.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace messages {

class SmsMessagesController;

// The chip of a typed number: the text itself when it is an optional "+" or "0" and 9
// to 20 digits, else the text cleaned for dialling when that is; none otherwise.
std::optional<legacy_models::InputChipModel> numberChipFromText(const QString& text);

// A contact's chip for a search: none for a contact without numbers. Of several numbers
// the one equal to `typed`, else the first.
std::optional<legacy_models::InputChipModel> contactChip(const legacy_models::QlContact& contact, const QString& typed);

// Of the contact's numbers: the one equal to `wanted`, else the first; empty without any.
QString pickNumber(const QStringList& numbers, const QString& wanted);

class SmsRecipient {
 public:
  using ContactSearch = std::function<QCoro::Task<std::vector<legacy_models::QlContact>>(QString text)>;
  using ContactRead = std::function<QCoro::Task<std::optional<legacy_models::QlContact>>(QString id)>;
  struct Ports {
    ContactSearch queryContacts;  // the back end's contact search, at most 3
    ContactRead queryContact;
    static Ports& program();
  };

  explicit SmsRecipient(SmsMessagesController* controller, Ports ports = Ports::program());

  std::vector<legacy_models::InputChipModel> recipientChips;  // the suggestions
  bool recipientChosen = false;

  // The suggestions for the typed text: none below 3 characters.
  QCoro::Task<std::vector<legacy_models::InputChipModel>> findSuggestions(QString text, QString fieldText);
  // The chips changed: a chip chooses the recipient and looks its conversation up.
  QCoro::Task<> onDataChanged(std::vector<legacy_models::InputChipModel> chips);
  // The new message's first send.
  QCoro::Task<> firstSend(QString text);

  std::function<void()> onChanged;  // the screen rebuilds

 private:
  void changed() {
    if (onChanged) onChanged();
  }
  QPointer<SmsMessagesController> controller_;
  Ports ports_;
};

}  // namespace messages
