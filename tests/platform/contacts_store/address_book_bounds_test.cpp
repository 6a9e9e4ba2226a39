// The program's side of the address-book module: where the module is looked for, and
// the bounds of a file import on what a book hands over (over a stand-in module).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "platform/contacts_store/address_book_store.h"

namespace contacts_store {
namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

TEST(AddressBookModule, FoundWhereItIsInstalledOrWhereTheSettingNamesIt) {
  {
    ScopedEnv unset("KQ_ADDRESS_BOOK_MODULE", QByteArray());
    // Nothing of the build compiled in: beside the program (where nothing is here).
    EXPECT_EQ(addressBookModulePath(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkestrelio_contacts_addressbook.so")));
  }
  ScopedEnv named("KQ_ADDRESS_BOOK_MODULE", "/opt/kq/libkestrelio_contacts_addressbook.so");
  EXPECT_EQ(addressBookModulePath(), "/opt/kq/libkestrelio_contacts_addressbook.so");
}

TEST(AddressBookModule, ABookPastTheBoundsOfAnImportIsNotOffered) {
  struct Case {
    const char* name;
    QByteArray cards;
    QByteArray cardBytes;
    size_t contacts;
    QString error;
  };
  const Case cases[] = {
      {"ten thousand cards", "10000", "0", 10'000, QString()},
      {"one more card", "10001", "0", 0, "This import holds more than 10,000 contacts. Choose a smaller file."},
      {"more than 10 MB of cards", "200", "60000", 0, "This file is larger than 10 MB. Choose a smaller file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv cards("KQ_FAKE_BOOK_CARDS", c.cards);
    ScopedEnv bytes("KQ_FAKE_BOOK_CARD_BYTES", c.cardBytes);
    const AddressBookRead r = readAddressBooks(QStringLiteral(KQ_FAKE_ADDRESS_BOOK_MODULE), std::chrono::seconds(5));
    ASSERT_TRUE(r.moduleLoaded) << r.error.toStdString();
    EXPECT_EQ(r.read.contacts.size(), c.contacts);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
}  // namespace contacts_store
