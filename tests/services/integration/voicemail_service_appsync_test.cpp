// The voicemail service against the GraphQL test server, with the voicemail and
// sync-status databases on the real object store in a temporary home: page
// cursors, order, storage, the retries on the virtual clock, read, delete, the
// unread count and the link.

#include "../support/service_fixture.h"
#include "app_storage/app_storage.h"
#include "core/time/virtual_clock.h"
#include "platform/secure_storage/key_store.h"
#include "services/voicemail_service.h"
#include "temp_home.h"

using namespace services;
using namespace services::testing;

namespace {

// Runs the voicemail service with a real local store behind it and the GraphQL test server in
// front. The tests set the server's next answer, await a service call, then compare the result,
// the printed lines, the request and what the store now holds. Syncing fills the store, so the
// read and delete tests sync one voicemail first. Changes go to the server before the store, which
// is why a refusal leaves the stored voicemail alone. The retry test replaces the clock and moves
// it by hand.
class VoicemailServiceAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    // Set before createDatabases, so the databases find their keys in memory and not in the
    // platform's key store.
    storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage.createDatabases());
  }
  std::vector<QString> storedIds() const {
    std::vector<QString> ids;
    for (const auto& v : storage.listVoicemails()) ids.push_back(v.id);
    // Sorted so that comparisons do not depend on the order in which the store lists its entries.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Declared before storage, so the temporary home exists when storage is built and is removed
  // only after storage is destroyed.
  kqtest::TempHome home;
  app_storage::AppStorage storage;
};

// The id also shapes the contact: "b" gives contactId "k-b" and the name "Name b". With mapped
// false, contactMapping is a JSON null.
Json item(const std::string& id, const std::string& createdAt, bool mapped = true) {
  Json v = seed("query", "voicemails")["items"][0];
  v["id"] = id;
  v["createdAt"] = createdAt;
  v["updatedAt"] = createdAt;
  v["contactMapping"] = mapped ? Json{{"contactId", "k-" + id}, {"contactName", "Name " + id}} : Json();
  return v;
}

Json page(const std::vector<Json>& list, const Json& nextId) {
  // Parentheses turn the vector into one JSON array, and an empty vector into an empty array;
  // braces could wrap it in a second array.
  const Json items(list);
  return {{"value", {{"items", items}, {"page", {{"count", items.size()}, {"nextId", nextId}}}, {"unread", 1}}}};
}

// A nextId from the server is used as it is. Without one, a page of at least limit items counts as
// full and its last item as sent becomes the cursor; a shorter page ends the sync and hands the
// given cursor back. Row two shows why "as sent" matters: b, a, c arrive and sort to b, c, a, yet
// the cursor is c and not a.
TEST_F(VoicemailServiceAppSync, PagesGiveTheirCursorNewestFirstAndAreStored) {
  const Json a = item("a", "2024-05-01T10:00:00.000Z");
  const Json b = item("b", "2024-05-03T10:00:00.000Z");
  const Json c = item("c", "2024-05-02T10:00:00.000Z");
  struct Row {
    const char* name;
    Json answer;
    int limit;
    std::optional<QString> cursor;
    bool hasMore;
    std::optional<QString> next;
    QStringList order;
    const char* line;
  };
  const Row rows[] = {
      {"nextId given", page({a, b}, "n1"), 20, std::nullopt, true, "n1", {"b", "a"},
       "[ VoicemailService ] Next cursor: n1"},
      {"full page, no nextId: the last as sent", page({b, a, c}, nullptr), 3, "cur", true, "c", {"b", "c", "a"},
       "[ VoicemailService ] No nextId but got full page (3 items), assuming more pages. Using last item ID as "
       "cursor: c"},
      {"oversize page is no last page", page({a, b, c}, nullptr), 2, std::nullopt, true, "c", {"b", "c", "a"},
       "[ VoicemailService ] No nextId but got full page (2 items), assuming more pages. Using last item ID as "
       "cursor: c"},
      {"short page", page({c, a}, nullptr), 20, "cur", false, "cur", {"c", "a"},
       "[ VoicemailService ] No more pages (got 2 items, requested 20)"},
      {"no page object", Json{{"value", {{"items", Json::array({a})}, {"page", nullptr}, {"unread", nullptr}}}}, 20, std::nullopt, false,
       std::nullopt, {"a"}, "[ VoicemailService ] No more pages (got 1 items, requested 20)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    // Set anew for each row, as an answer serves one call.
    server->setNext("voicemails", r.answer);
    const entities::VoicemailSyncResult result = await(VoicemailService(storage).syncVoicemails(r.cursor, r.limit));
    QStringList order;
    for (const auto& v : result.voicemails) order << v.id;
    EXPECT_EQ(order, r.order);
    EXPECT_EQ(result.hasMore, r.hasMore);
    EXPECT_EQ(result.nextCursor, r.next);
    EXPECT_TRUE(printed(QString::fromLatin1(r.line))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(printed(QStringLiteral("[ VoicemailService ] Sync completed successfully")));
    // The cursor travels as "before", since the pages run from new to old; "after" stays null.
    Json expected = {{"filter", nullptr}, {"after", nullptr}, {"before", r.cursor ? Json(r.cursor->toStdString()) : Json()},
                     {"limit", r.limit}};
    EXPECT_EQ(server->received("voicemails"), expected);
  }
  // The rows send the same three ids several times, and the store still holds each once.
  EXPECT_EQ(storedIds(), (std::vector<QString>{"a", "b", "c"}));
  const auto stored = storage.listVoicemails();
  const auto b_ = std::find_if(stored.begin(), stored.end(), [](const auto& v) { return v.id == u"b"; });
  ASSERT_TRUE(b_->contactMapping);
  EXPECT_EQ(b_->contactMapping->contactId, "k-b");
  // Both sides are in UTC, so the result does not depend on the time zone of the machine.
  EXPECT_EQ(b_->createdAt.toUtc().toIso8601String(), core::DateTime::utc(2024, 5, 3, 10).toIso8601String());
}

TEST_F(VoicemailServiceAppSync, AnEmptyPageStoresNothingButMarksTheSyncDone) {
  // An unset flag counts as false, which is the state of a new store.
  ASSERT_FALSE(storage.getSyncStatus()->isVoicemailSyncedOnce().value_or(false));
  server->setNext("voicemails", page({}, nullptr));
  const auto result = await(VoicemailService(storage).syncVoicemails(QStringLiteral("cur"), 20));
  EXPECT_TRUE(result.voicemails.empty());
  EXPECT_FALSE(result.hasMore);
  // A page of 0 items is short of the 20 requested, so the given cursor comes back unchanged.
  EXPECT_EQ(result.nextCursor, "cur");
  EXPECT_TRUE(storedIds().empty());
  const auto status = storage.getSyncStatus();
  EXPECT_EQ(status->isVoicemailSyncedOnce(), true);
  ASSERT_TRUE(status->voicemailLastSyncTimestamp());
  EXPECT_FALSE(status->voicemailLastSyncTimestamp()->endsWith(u'Z')) << "local time, no zone";
}

TEST_F(VoicemailServiceAppSync, AVoicemailWithoutMappingIsStoredWithoutContact) {
  server->setNext("voicemails", page({item("m", "2024-05-01T10:00:00.000Z", false)}, nullptr));
  await(VoicemailService(storage).syncVoicemails(std::nullopt, 20));
  const auto stored = storage.getVoicemails().firstOrNone();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->contactId());
  EXPECT_FALSE(stored->contactName());
}

// A failed try is followed by a wait of 1 s, a second one by 2 s, and the third failure is final.
// Each wait is checked from both sides: 1 ms before its end no new call has arrived, and at its
// end the call goes out.
TEST_F(VoicemailServiceAppSync, RetriesOnTheVirtualClock) {
  core::time::VirtualClock clock;
  // In place before the sync starts, so that its waits are timers on this clock.
  core::time::ScopedClock scoped(clock);
  const qint64 start = clock.nowMicros();
  const auto callsNow = [] { return int(server->calls("voicemails").size()); };

  // Two failures, then a good page: about 3 s after the first try.
  int before = callsNow();
  // The list is used up one entry per call: two failures, then the page.
  server->setNextAnswers("voicemails",
                         Json::array({"error", "error", page({item("r", "2024-05-01T10:00:00.000Z")}, nullptr)}));
  Running<entities::VoicemailSyncResult> run(VoicemailService(storage).syncVoicemails(std::nullopt, 20));
  // The clock may move only once the wait has begun, since time advanced earlier would not count
  // towards it. A pending timer and the printed error together show that the first try is over.
  ASSERT_TRUE(waitFor([&] { return callsNow() == before + 1 && clock.pendingTimers() > 0 && lines.size() >= 3; }));
  ASSERT_TRUE(waitFor([&] { return printedStartingWith(QStringLiteral("Error syncing voicemails: ")); }));
  clock.advance(std::chrono::milliseconds(999));
  // Lets a retry that came too early reach the server before the calls are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(callsNow(), before + 1) << "no second try before 1 s";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return callsNow() == before + 2; }));
  // The second error line shows that the second try has failed, so the advance below falls into
  // its wait.
  ASSERT_TRUE(waitFor([&] { return lines.filter(QStringLiteral("Error syncing voicemails: ")).size() >= 2; }));
  clock.advance(std::chrono::milliseconds(1999));
  QCoreApplication::processEvents();
  EXPECT_EQ(callsNow(), before + 2) << "the second wait is 2 s";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return run.done; }));
  ASSERT_FALSE(run.error) << run.errorText().toStdString();
  EXPECT_EQ(run.value->voicemails.size(), 1u);
  // The steps of 999, 1, 1999 and 1 ms add up to the two waits, 1 s and 2 s; the requests
  // themselves take no virtual time.
  EXPECT_EQ((clock.nowMicros() - start) / 1000, 3000);

  // Three failures: the third error is raised.
  lines.clear();
  before = callsNow();
  server->setNextAnswers("voicemails", Json::array({"error", "error", "error"}));
  Running<entities::VoicemailSyncResult> failing(VoicemailService(storage).syncVoicemails(std::nullopt, 20));
  for (int i = 1; i <= 3; ++i) {
    // After the third failure no timer is left to wait for, so a finished run is accepted instead.
    ASSERT_TRUE(waitFor([&] { return callsNow() == before + i && (failing.done || clock.pendingTimers() > 0); }));
    ASSERT_TRUE(waitFor([&] { return int(lines.filter(QStringLiteral("Error syncing voicemails: ")).size()) == i; }));
    // Moves 1 s after the first failure and 2 s after the second; nothing follows the third.
    if (i < 3) clock.advance(std::chrono::seconds(i));
  }
  ASSERT_TRUE(waitFor([&] { return failing.done; }));
  EXPECT_TRUE(failing.errorText().contains(QStringLiteral("voicemails failed on purpose"))) << failing.errorText().toStdString();
  // Three calls in all, so the last failure is not retried.
  EXPECT_EQ(callsNow(), before + 3);
}

// The request goes out in every row, even for an id the store does not hold; that lookup comes
// after the server's yes. Errors in the answer win over success being true, and the first message
// becomes the failure. A refusal without errors gets the general text.
TEST_F(VoicemailServiceAppSync, MarkAsReadNeedsTheServersYesAndTheStoredVoicemail) {
  server->setNext("voicemails", page({item("s", "2024-05-01T10:00:00.000Z")}, nullptr));
  await(VoicemailService(storage).syncVoicemails(std::nullopt, 20));
  struct Row {
    const char* name;
    QString id;
    Json answer;
    QString failure;  // empty: succeeds
  };
  const Json ok = {{"value", {{"__typename", "MutationVoicemailResult"}, {"success", true}, {"errors", Json::array()}}}};
  const Json refused = {{"value", {{"__typename", "MutationVoicemailResult"}, {"success", false}, {"errors", Json::array()}}}};
  const Json withErrors = {{"value",
                            {{"__typename", "MutationVoicemailResult"},
                             {"success", true},
                             {"errors", Json::array({{{"code", "NOT_FOUND"}, {"message", "No such voicemail"}}})}}}};
  const Row rows[] = {
      {"accepted, stored", "s", ok, {}},
      {"accepted, not stored", "elsewhere", ok, "Voicemail not found in local storage"},
      {"errors in the answer", "s", withErrors, "No such voicemail"},
      {"refused without errors", "s", refused, "Failed to mark voicemail as read"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    server->setNext("updateVoicemail", r.answer);
    // An empty failure stands for success, as a null QString compares equal to an empty one.
    EXPECT_EQ(failureOf(VoicemailService(storage).markAsRead(r.id)), r.failure);
    EXPECT_EQ(server->received("updateVoicemail")["input"], (Json{{"id", r.id.toStdString()}, {"isRead", true}}));
    if (!r.failure.isEmpty()) {
      // The whole list is compared, so a failure prints this one line and nothing else.
      EXPECT_EQ(lines, QStringList{QStringLiteral("Error marking voicemail as read: ") + r.failure});
    }
  }
  // The first row marked the voicemail as read, and the failing rows after it have not undone
  // that.
  EXPECT_EQ(storage.getVoicemails().firstOrNone()->isRead(), true);
}

TEST_F(VoicemailServiceAppSync, DeleteKeepsTheStoredVoicemailUnlessTheServerSaysYes) {
  server->setNext("voicemails", page({item("d", "2024-05-01T10:00:00.000Z")}, nullptr));
  await(VoicemailService(storage).syncVoicemails(std::nullopt, 20));
  server->setNext("deleteVoicemail", {{"value", {{"success", false}}}});
  EXPECT_EQ(failureOf(VoicemailService(storage).deleteVoicemail(QStringLiteral("d"))), "Failed to delete voicemail");
  EXPECT_TRUE(printed(QStringLiteral("Error deleting voicemail: Failed to delete voicemail")));
  EXPECT_EQ(storedIds(), std::vector<QString>{"d"});
  // A failed request keeps the stored voicemail just as a refusal does.
  server->setNext("deleteVoicemail", "error");
  EXPECT_FALSE(failureOf(VoicemailService(storage).deleteVoicemail(QStringLiteral("d"))).isEmpty());
  EXPECT_EQ(storedIds(), std::vector<QString>{"d"});
  // With the server's usual yes, deleting an id that is not stored succeeds, unlike marking one as
  // read.
  EXPECT_EQ(failureOf(VoicemailService(storage).deleteVoicemail(QStringLiteral("not-here"))), "");
  EXPECT_EQ(failureOf(VoicemailService(storage).deleteVoicemail(QStringLiteral("d"))), "");
  EXPECT_TRUE(storedIds().empty());
  // Holds the latest request, that of the successful delete.
  EXPECT_EQ(server->received("deleteVoicemail"), (Json{{"id", "d"}}));
}

// The count falls back to 0 when it is null or the query fails, so a caller cannot tell a failure
// from no unread voicemails. The link has no such fallback, and its failure reaches the caller.
TEST_F(VoicemailServiceAppSync, UnreadCountAndLink) {
  server->setNext("getUnreadVoicemailCount", {{"value", {{"count", 4}}}});
  EXPECT_EQ(await(VoicemailService(storage).getUnreadCount()), 4);
  server->setNext("getUnreadVoicemailCount", {{"value", {{"count", nullptr}}}});
  EXPECT_EQ(await(VoicemailService(storage).getUnreadCount()), 0);
  server->setNext("getUnreadVoicemailCount", "error");
  EXPECT_EQ(await(VoicemailService(storage).getUnreadCount()), 0);
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error getting unread voicemail count: ")));

  Json link = seed("mutation", "generateVoicemailLink");
  link["value"]["url"] = "https://media.example/v1";
  // The outer value wraps the answer for the test server; the inner one, set above, is a field of
  // the mutation's own result.
  server->setNext("generateVoicemailLink", {{"value", link}});
  EXPECT_EQ(await(VoicemailService(storage).generateVoicemailLink(QStringLiteral("st-1"))), "https://media.example/v1");
  EXPECT_EQ(server->received("generateVoicemailLink"), (Json{{"storageId", "st-1"}}));
  server->setNext("generateVoicemailLink", "error");
  EXPECT_FALSE(failureOf(VoicemailService(storage).generateVoicemailLink(QStringLiteral("st-1"))).isEmpty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error generating voicemail link: ")));
}

}  // namespace
