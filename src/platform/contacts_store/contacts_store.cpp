#include "platform/contacts_store/contacts_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <variant>

#include "platform/contacts_store/vcard_reader.h"

namespace contacts_store {

StoreRead readVCardFiles(const QStringList& paths) {
  StoreRead all;
  int fileIndex = 0;
  for (const QString& path : paths) {
    ++fileIndex;
    const QFileInfo info(path);
    if (info.size() > kMaxVCardFileBytes) throw StoreError(tooLargeText().toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw StoreError(QStringLiteral("The file %1 could not be read.").arg(info.fileName()).toStdString());
    // Read one byte past the cap: a file that grew since it was measured is refused too.
    const QByteArray bytes = file.read(kMaxVCardFileBytes + 1);
    if (bytes.size() > kMaxVCardFileBytes) throw StoreError(tooLargeText().toStdString());
    try {
      // The bound on cards is the import's, over all its files.
      const int cardsLeft = kMaxVCards - int(all.contacts.size()) - all.skippedCards;
      VCardRead read = readVCards(bytes, QStringLiteral("f%1-card-").arg(fileIndex), cardsLeft);
      all.skippedCards += read.skippedCards;
      for (StoreContact& c : read.contacts) all.contacts.push_back(std::move(c));
    } catch (const VCardFileRefused& e) {
      throw StoreError(e.what());
    }
  }
  // Cards of several files may share a UID: the later ones get their own id.
  QSet<QString> seen;
  int n = 0;
  for (StoreContact& c : all.contacts) {
    ++n;
    if (seen.contains(c.id)) c.id = QStringLiteral("dup-%1-").arg(n) + c.id;
    seen.insert(c.id);
  }
  orderByDisplayName(all.contacts);
  return all;
}

QCoro::Task<StoreRead> VCardFileStore::readAll() {
  const std::shared_ptr<FileChoice> choice = choice_;
  if (!choice) co_return StoreRead{};
  const QStringList paths = co_await choice->chooseFiles();
  if (paths.isEmpty()) co_return StoreRead{};
  // Exceptions do not cross the worker: the refusal comes back as a value.
  using Outcome = std::variant<StoreRead, QString>;
  QFuture<Outcome> work = QtConcurrent::run([paths]() -> Outcome {
    try {
      return readVCardFiles(paths);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  });
  Outcome outcome = co_await work;
  if (auto* message = std::get_if<QString>(&outcome)) throw StoreError(message->toStdString());
  co_return std::move(std::get<StoreRead>(outcome));
}

}  // namespace contacts_store
