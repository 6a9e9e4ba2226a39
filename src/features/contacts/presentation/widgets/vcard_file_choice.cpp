/*
 * Opens a file dialog, suspends until it finishes and returns the chosen paths; cancelling gives
 * an empty list.
 */
#include "features/contacts/presentation/widgets/vcard_file_choice.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>

namespace contacts {

QCoro::Task<QStringList> VCardFileChoice::chooseFiles() {
  QWidget* over = window_ ? window_->window() : nullptr;
  QPointer<QFileDialog> dialog = new QFileDialog(over, QStringLiteral("Choose vCard files"),
                                                 startFolder_.isEmpty() ? QDir::homePath() : startFolder_);
  dialog->setObjectName(QString::fromLatin1(kObjectName));
  // The selection is read after the dialog has closed, so closing must not delete it.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters({QStringLiteral("vCard files (*.vcf *.vcard)"), QStringLiteral("All files (*)")});
  dialog->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->open();
  QFileDialog* d = dialog.data();
  const int result = co_await qCoro(d, &QDialog::finished);
  QStringList files;
  // The dialog belongs to the window and can be destroyed with it during the wait, so both uses
  // below check the guarded pointer first.
  if (dialog && result == QDialog::Accepted) files = dialog->selectedFiles();
  if (dialog) dialog->deleteLater();
  co_return files;
}

}  // namespace contacts
