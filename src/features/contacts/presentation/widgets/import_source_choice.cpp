/*
 * Asks the user for the import's source and turns the outcome into an ImportSource. The coroutine
 * waits on the dialog's result, which a button supplies through finish; an end without a value
 * means None.
 */
#include "features/contacts/presentation/widgets/import_source_choice.h"

#include <memory>

#include "components/app_button.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"

namespace contacts {

using contacts_store::ImportSource;

QString ImportSourceChoice::questionText(int contacts) {
  // Only 1 takes the singular, so 0 reads "0 contacts".
  const QString count = contacts == 1 ? QStringLiteral("1 contact") : QStringLiteral("%1 contacts").arg(contacts);
  return QStringLiteral("Your address book holds %1. Import from the address book or from vCard files?").arg(count);
}

QCoro::Task<ImportSource> ImportSourceChoice::chooseSource(int addressBookContacts) {
  QWidget* context = window_.data();
  // Nowhere to ask: the files, as without an address book.
  if (!context || !RootHost::of(context)) co_return ImportSource::Files;
  // The buttons must exist before the dialog that shows them, so their handlers share this holder,
  // which is filled once alert returns. The QPointer inside turns null when the dialog is
  // destroyed, making a late click harmless.
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  auto* book = AppButton::primary(
      [layer] {
        if (*layer) (*layer)->finish(QVariant(int(ImportSource::AddressBook)));
      },
      QStringLiteral("Address book"));
  book->setObjectName(QString::fromLatin1(kAddressBookButton));
  auto* files = AppButton::secondary(
      [layer] {
        if (*layer) (*layer)->finish(QVariant(int(ImportSource::Files)));
      },
      QStringLiteral("vCard files"));
  files->setObjectName(QString::fromLatin1(kFilesButton));
  *layer = AppPages::alert({book, files}, context, questionText(addressBookContacts));
  if (!*layer) co_return ImportSource::Files;
  const std::optional<QVariant> answer = co_await (*layer)->result();
  if (!answer) co_return ImportSource::None;
  co_return static_cast<ImportSource>(answer->toInt());
}

}  // namespace contacts
