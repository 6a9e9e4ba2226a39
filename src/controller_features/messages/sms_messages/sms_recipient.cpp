/*
 * Turns what is typed or picked as the recipient into a contact and number on the messages
 * controller, and moves the screen from a new message to an existing conversation. onDataChanged()
 * does this when a thread for the number is already there, firstSend() once sending has created
 * one. Both are coroutines that hold the controller through a local QPointer and test it again
 * after awaiting, since it may be destroyed while they are suspended.
 */
#include "controller_features/messages/sms_messages/sms_recipient.h"

#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "utils/phone_number_formatter.h"

#include <QRegularExpression>

namespace messages {

using legacy_models::InputChipModel;
using legacy_models::QlContact;
using utils::PhoneNumberFormatter;

std::optional<InputChipModel> numberChipFromText(const QString& text) {
  // The prefix does not count towards the digits, so "+" with 20 digits passes at 21 characters,
  // while "12345678" has only 8 digits and fails.
  static const QRegularExpression numberRe(QStringLiteral("(^(?:[+0])?[0-9]{9,20}$)"));
  QString number;
  if (numberRe.match(text).hasMatch()) {
    number = text;
  } else {
    const QString cleaned = PhoneNumberFormatter::cleanNumberToDial(text);
    if (!numberRe.match(cleaned).hasMatch()) return std::nullopt;
    number = cleaned;
  }
  const QString destination = PhoneNumberFormatter::processNumberForDestination(number);
  InputChipModel chip;
  chip.title = PhoneNumberFormatter::formatPhoneNumber(destination);
  chip.subtitle = destination;
  return chip;
}

QString pickNumber(const QStringList& numbers, const QString& wanted) {
  if (numbers.isEmpty()) return {};
  return numbers.contains(wanted) ? wanted : numbers.front();
}

std::optional<InputChipModel> contactChip(const QlContact& contact, const QString& typed) {
  if (contact.numbers.isEmpty()) return std::nullopt;
  InputChipModel chip;
  chip.subtitle = pickNumber(contact.numbers, typed);
  // trimmed() drops the space left by an empty last name: "Ann" and "" give "Ann". With both names
  // empty the number becomes the title.
  QString title = !contact.firstName.isEmpty() ? (contact.firstName + QLatin1Char(' ') + contact.lastName).trimmed()
                                                : contact.lastName;
  if (title.isEmpty()) title = chip.subtitle;
  chip.title = title;
  chip.id = contact.id;
  chip.firstName = contact.firstName;
  chip.lastName = contact.lastName;
  chip.extraFields = contact.emails;
  return chip;
}

// One instance for the whole program, whose functions start empty. A recipient copies them when it
// is constructed, so they have to be set before that.
SmsRecipient::Ports& SmsRecipient::Ports::program() {
  static Ports ports;
  return ports;
}

SmsRecipient::SmsRecipient(SmsMessagesController* controller, Ports ports)
    : controller_(controller), ports_(std::move(ports)) {}

QCoro::Task<std::vector<InputChipModel>> SmsRecipient::findSuggestions(QString text, QString fieldText) {
  if (text.size() >= 3 && ports_.queryContacts) {
    const std::vector<QlContact> contacts = co_await ports_.queryContacts(text);
    // The old suggestions stay in place until the search has answered. The search uses text, while
    // fieldText decides which of a contact's numbers its chip shows.
    recipientChips.clear();
    for (const QlContact& c : contacts)
      if (auto chip = contactChip(c, fieldText)) recipientChips.push_back(*chip);
  }
  co_return recipientChips;
}

QCoro::Task<> SmsRecipient::onDataChanged(std::vector<InputChipModel> chips) {
  QPointer<SmsMessagesController> c = controller_;
  if (!c) co_return;
  if (chips.empty()) {
    recipientChosen = false;
    changed();
    co_return;
  }
  const InputChipModel chip = chips.front();
  std::optional<QlContact> contact;
  if (chip.id && !chip.id->isEmpty() && ports_.queryContact) contact = co_await ports_.queryContact(*chip.id);
  if (!c) co_return;
  if (!contact) {
    // A chip without a stored contact becomes a contact made from its own title and number, with
    // no id set.
    QlContact typed;
    typed.firstName = chip.title;
    typed.numbers = QStringList{chip.subtitle};
    contact = typed;
  }
  c->recipientContact = contact;
  c->recipientNumber = pickNumber(contact->numbers, chip.subtitle);
  recipientChosen = true;
  changed();
  SmsThreadsController* threads = SmsThreadsController::to();
  const QString number = c->recipientNumber;
  co_await threads->loadThreadByPhoneNumber(number);
  // isNewMessage is tested after the wait because a first send may have converted the screen in
  // the meantime.
  if (!c || !c->isNewMessage || !threads->selectedThread) co_return;
  c->thread = threads->selectedThread;
  c->isNewMessage = false;
  co_await c->initMessages(*threads->selectedThread);
  if (c) c->notify();
}

QCoro::Task<> SmsRecipient::firstSend(QString text) {
  QPointer<SmsMessagesController> c = controller_;
  if (!c) co_return;
  const std::optional<QString> contactId =
      c->recipientContact && !c->recipientContact->id.isEmpty() ? std::optional<QString>(c->recipientContact->id)
                                                                 : std::nullopt;
  const QString number = c->recipientNumber;
  co_await c->createChannelAndSendMessage(contactId, text, number);
  if (!c) co_return;
  SmsThreadsController* threads = SmsThreadsController::to();
  const std::optional<legacy_models::QlThread> found = co_await threads->findThreadByNumber(number);
  // Without a thread that has a non-blank id the screen stays a new message.
  if (!c || !found || found->id.trimmed().isEmpty()) co_return;
  threads->selectedThread = found;
  c->isNewMessage = false;
  co_await c->initMessages(*found);
  if (c) c->notify();
}

}  // namespace messages
