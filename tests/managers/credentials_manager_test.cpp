// The backup of the chosen SIP set: the entries written, read back only for their
// owner, deleted at sign-out, a set without URLs never inheriting another's, and a
// locked store answering none without ending anything.
#include "loggers/log_output.h"
#include "managers/credentials_manager.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using managers::BackupCredentials;
using managers::CredentialsManager;

namespace {

// Runs the manager over a store held in memory and waits for each coroutine, so tests read as
// plain calls. The member order matters: the manager's ports use the store and signedIn, and the
// sink writes to lines, so those must be built first and destroyed last.
struct Backup : ::testing::Test {
  std::shared_ptr<secure_storage::MemorySecureStorage> store = std::make_shared<secure_storage::MemorySecureStorage>();
  // The manager asks for this through its port, so a test switches accounts by assigning it; an
  // empty value stands for a token without a user id.
  std::optional<QString> signedIn = QStringLiteral("user-1");
  CredentialsManager manager{CredentialsManager::Ports{
      store, [this]() -> QCoro::Task<std::optional<QString>> { std::optional<QString> copy = signedIn;  // co_return of a member would move it away
        co_return copy; }}};
  QStringList lines;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { lines << l; }};

  // Saving and reading do nothing before initialize(), as the test without this fixture shows.
  void SetUp() override { QCoro::waitFor(manager.initialize()); }
  // The owner is passed separately from signedIn, so a set can belong to an account other than the
  // one asking for it.
  void save(const QString& user, const QString& password, std::optional<QStringList> urls, const QString& owner) {
    QCoro::waitFor(manager.saveCredentials(user, password, QStringLiteral("windows"), urls, owner));
  }
  std::optional<BackupCredentials> get() { return QCoro::waitFor(manager.getCredentials()); }
  QString info() { return QCoro::waitFor(manager.getCredentialInfo()); }
};

TEST_F(Backup, TheOwnersSetComesBackAndTheRecordEntryHoldsTheFiveKeys) {
  save(QStringLiteral("sip-1"), QStringLiteral("pw-1"), QStringList{QStringLiteral("wss://a"), QStringLiteral("wss://b")},
       QStringLiteral("user-1"));
  const auto b = get();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (BackupCredentials{"sip-1", "pw-1", "windows", QStringList{"wss://a", "wss://b"}}));
  const Json record = Json::parse(store->entries.value(CredentialsManager::kRecord).toStdString());
  QStringList keys;
  for (const auto& [k, v] : record.items()) keys << QString::fromStdString(k);
  // The list comparison includes order, and the expected order is not alphabetical, so the record
  // must keep its keys in the order they were put in.
  EXPECT_EQ(keys, (QStringList{"username", "password", "deviceType", "urls", "savedAt"}));
  EXPECT_TRUE(info().startsWith(QStringLiteral("Username: sip-1, DeviceType: windows, SavedAt: "))) << info().toStdString();
  // A console line may carry text in front of the message, so either the bare message or a line
  // ending with it is accepted.
  EXPECT_TRUE(lines.contains(
      QStringLiteral("CredentialsManager: Successfully saved backup credentials for user: sip-1, deviceType: windows")) ||
      std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.endsWith(QStringLiteral("CredentialsManager: Successfully saved backup credentials for user: sip-1, deviceType: windows"));
      }));
  EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("pw-1")));
  EXPECT_EQ(b->toString(), "BackupCredentials(username: sip-1, deviceType: windows, hasPassword: true, urlsCount: 2)");
}

TEST_F(Backup, AnotherAccountsBackupIsNeverAnswered) {
  save(QStringLiteral("sip-1"), QStringLiteral("pw-1"), std::nullopt, QStringLiteral("user-1"));
  signedIn = QStringLiteral("user-2");
  EXPECT_FALSE(get());
  signedIn.reset();
  EXPECT_FALSE(get()) << "a token without userId";
  signedIn = QStringLiteral("user-1");
  // Refusing the other account must not delete anything: the owner gets the set back after signing
  // in again.
  EXPECT_TRUE(get());
}

TEST_F(Backup, ASetWithoutUrlsDeletesTheEarlierUrls) {
  save(QStringLiteral("sip-1"), QStringLiteral("pw-1"), QStringList{QStringLiteral("wss://a")}, QStringLiteral("user-1"));
  save(QStringLiteral("sip-2"), QStringLiteral("pw-2"), std::nullopt, QStringLiteral("user-1"));
  auto b = get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->username, "sip-2");
  EXPECT_FALSE(b->urls) << "not the earlier set's URLs";
  // The old entry must be gone from the store itself, not just hidden from the answer, or the
  // first set's URLs could later be paired with the second set's password.
  EXPECT_FALSE(store->entries.contains(CredentialsManager::kUrls));
  save(QStringLiteral("sip-3"), QStringLiteral("pw-3"), QStringList{}, QStringLiteral("user-1"));
  const auto third = get();
  ASSERT_TRUE(third) << lines.join(u'\n').toStdString();
  EXPECT_FALSE(third->urls) << "an empty list counts as none";
}

TEST_F(Backup, SignOutDeletesEveryEntry) {
  save(QStringLiteral("sip-1"), QStringLiteral("pw-1"), QStringList{QStringLiteral("wss://a")}, QStringLiteral("user-1"));
  // Makes sure there is something to delete; otherwise the empty store below would prove nothing.
  ASSERT_GE(store->entries.size(), 6);
  QCoro::waitFor(manager.deleteCredentials());
  EXPECT_TRUE(store->entries.isEmpty()) << store->entries.keys().join(u',').toStdString();
  EXPECT_FALSE(get());
  EXPECT_EQ(info(), "No backup credentials");
}

TEST_F(Backup, IncompleteEntriesAnswerNone) {
  store->entries.insert(CredentialsManager::kUsername, "sip-1");
  store->entries.insert(CredentialsManager::kPassword, "pw-1");
  // The owner matches the signed-in user, so the missing answer comes from the entries that are
  // absent and not from the owner check.
  store->entries.insert(CredentialsManager::kOwner, "user-1");
  EXPECT_FALSE(get());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.endsWith(QStringLiteral("CredentialsManager: No backup credentials found"));
  }));
}

TEST_F(Backup, ALockedStoreLogsAndAnswersNone) {
  // Set only after SetUp has initialized the manager, so the failures hit the operations
  // themselves. Each must turn the store's error into a log line or an answer, since an exception
  // passing through waitFor would end the test.
  store->failing = true;
  save(QStringLiteral("sip-1"), QStringLiteral("pw-1"), std::nullopt, QStringLiteral("user-1"));
  EXPECT_FALSE(get());
  EXPECT_TRUE(info().startsWith(QStringLiteral("Error reading credential info: ")));
  const QString all = lines.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("CredentialsManager: Error saving backup credentials: "))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("CredentialsManager: Error retrieving backup credentials: ")));
  EXPECT_FALSE(all.contains(QStringLiteral("pw-1")));
}

// Uses no fixture, because SetUp there would initialize the manager. A save in this state must
// leave the store untouched, and a read must answer none.
TEST(BackupNotInitialized, EveryOperationAnswersNone) {
  auto store = std::make_shared<secure_storage::MemorySecureStorage>();
  CredentialsManager m{CredentialsManager::Ports{store, []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("u"); }}};
  QCoro::waitFor(m.saveCredentials("a", "b", "windows", std::nullopt, "u"));
  EXPECT_TRUE(store->entries.isEmpty());
  EXPECT_FALSE(QCoro::waitFor(m.getCredentials()));
}

TEST(BackupText, ToStringNeverHoldsThePassword) {
  // An empty password is reported as hasPassword: false, and absent URLs count as 0.
  EXPECT_EQ((BackupCredentials{"a", "", "ios", std::nullopt}).toString(),
            "BackupCredentials(username: a, deviceType: ios, hasPassword: false, urlsCount: 0)");
  EXPECT_FALSE((BackupCredentials{"a", "s3cret", "ios", std::nullopt}).toString().contains(QStringLiteral("s3cret")));
}

}  // namespace
