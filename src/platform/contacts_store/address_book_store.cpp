#include "platform/contacts_store/address_book_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <array>
#include <atomic>

#include "core/time/clock.h"
#include "platform/contacts_store/address_book_module/address_book_module.h"
#include "platform/contacts_store/vcard_reader.h"

namespace contacts_store {

namespace {

std::atomic<bool> moduleLoaded{false};

constexpr auto kModuleName = "kestrelio_contacts_addressbook";

// The module cancels its pending call at the timeout, but the registry's start does not
// heed the cancel while the bus is still starting the service (it waits for the bus's
// own activation timeout, 25 s): the call is let go this much later, the import goes on
// with the files and the worker ends when the call comes back.
constexpr std::chrono::milliseconds kUnansweredGrace{1000};

// The cards the module hands over, within the bounds of a file import: past them the
// rest is not kept and the book is not offered.
struct BookText {
  QByteArray text;
  int cards = 0;
  bool overBounds = false;
};

void appendCard(void* context, const char* vcard, size_t length) {
  auto* book = static_cast<BookText*>(context);
  if (book->overBounds) return;
  if (++book->cards > kMaxVCards || qint64(length) + 2 > kMaxVCardFileBytes - book->text.size()) {
    book->overBounds = true;
    book->text.clear();
    return;
  }
  book->text.append(vcard, qsizetype(length));
  book->text.append("\r\n");
}

}  // namespace

QString addressBookModulePath() {
  // Named outright (the tests name the build's).
  if (const QString named = qEnvironmentVariable("KQ_ADDRESS_BOOK_MODULE"); !named.isEmpty()) return named;
  // Where it is installed only: beside the program, else in the program's lib folder
  // (<prefix>/bin/kestrelio, <prefix>/lib/kestrelio/). Never a folder of the build.
  const QString file = QStringLiteral("lib") + QString::fromLatin1(kModuleName) + QStringLiteral(".so");
  const QDir program(QCoreApplication::applicationDirPath());
  const QString beside = program.filePath(file);
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = QDir::cleanPath(program.filePath(QStringLiteral("../lib/kestrelio/") + file));
  if (QFileInfo::exists(installed)) return installed;
  return beside;
}

bool addressBookModuleLoaded() { return moduleLoaded; }

AddressBookRead readAddressBooks(const QString& modulePath, std::chrono::milliseconds timeout) {
  AddressBookRead out;
  // Never unloaded: the libraries it brings register types that cannot be taken back.
  QLibrary library(modulePath);
  if (!library.load()) {
    out.error = library.errorString();
    return out;
  }
  auto read = reinterpret_cast<KqAddressBookRead>(library.resolve(KQ_ADDRESS_BOOK_READ_ENTRY));
  if (!read) {
    out.error = library.errorString();
    return out;
  }
  out.moduleLoaded = true;
  moduleLoaded = true;
  BookText book;
  std::array<char, 512> why{};
  const int books = read(int(timeout.count()), &appendCard, &book, why.data(), why.size());
  if (books < 0) {
    out.error = QString::fromUtf8(why.data());
    return out;
  }
  out.books = books;
  if (book.overBounds) {
    out.error = book.cards > kMaxVCards ? tooManyCardsText() : tooLargeText();
    return out;
  }
  try {
    VCardRead cards = readVCards(book.text, QStringLiteral("ab-card-"));
    out.read.contacts = std::move(cards.contacts);
    out.read.skippedCards = cards.skippedCards;
  } catch (const VCardFileRefused& e) {
    // The module writes whole cards only; should it not, nothing is offered from it.
    out.error = QString::fromUtf8(e.what());
    out.read = {};
  }
  orderByDisplayName(out.read.contacts);
  return out;
}

DesktopContactsStore::DesktopContactsStore(std::shared_ptr<FileChoice> files, std::shared_ptr<SourceChoice> sources,
                                           Options options)
    : files_(std::move(files)), sources_(std::move(sources)), options_(std::move(options)) {}

QCoro::Task<StoreRead> DesktopContactsStore::readAll() {
  const std::shared_ptr<FileChoice> files = files_;
  const std::shared_ptr<SourceChoice> sources = sources_;
  const std::shared_ptr<AddressBookRead> last = last_;
  const Options options = options_;

  // The worker's answer or, when it does not come in time, an empty one: whichever is
  // first settles the promise (both on the event loop).
  auto promise = std::make_shared<QPromise<AddressBookRead>>();
  promise->start();
  QFuture<AddressBookRead> settled = promise->future();
  auto settle = [promise](AddressBookRead r) {
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(r));
    promise->finish();
  };
  QFuture<AddressBookRead> work =
      QtConcurrent::run([path = options.modulePath, timeout = options.timeout] { return readAddressBooks(path, timeout); });
  auto* loop = QCoreApplication::instance();
  work.then(loop, [settle](AddressBookRead r) { settle(std::move(r)); });
  core::time::Timer guard = core::time::singleShot(options.timeout + kUnansweredGrace, loop, [settle] {
    AddressBookRead none;
    none.moduleLoaded = addressBookModuleLoaded();
    none.error = QStringLiteral("The address book did not answer in time.");
    settle(std::move(none));
  });
  AddressBookRead found = co_await settled;
  guard.cancel();
  *last = found;

  // Only cards that could be read count: a book of unreadable cards offers nothing.
  if (!found.read.contacts.empty() && sources) {
    const ImportSource source = co_await sources->chooseSource(int(found.read.contacts.size()));
    if (source == ImportSource::AddressBook) co_return std::move(found.read);
    if (source == ImportSource::None) co_return StoreRead{};
  }
  VCardFileStore fileStore(files);
  co_return co_await fileStore.readAll();
}

}  // namespace contacts_store
