/*
 * Pins how a token is read from the API's JSON, written to storage and read back, under a clock
 * that moves only when a test advances it. Expiries can therefore be compared exactly, to the
 * microsecond, as the clock's start plus expires_in. Each test builds a token with fromApi or
 * fromStorage, then checks the getters, the stored JSON or the time left after the clock has
 * moved.
 */
#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "models/token.h"

using models::Token;

namespace {

constexpr qint64 kStart = 1'700'000'000'000'000LL;

class TokenTest : public ::testing::Test {
 protected:
  core::time::VirtualClock clock{kStart};
  // Refers to `clock`, so it is declared after it: built second and destroyed first.
  core::time::ScopedClock scoped{clock};
};

TEST_F(TokenTest, ExpiresInCountsOnlyAsAPlainInteger) {
  struct Case {
    Json value;
    qint64 expiresIn;
  };
  // An integer or its plain digits count; a fraction, even 3600.0, reads as 0, and the expiry is
  // then kStart itself.
  const Case cases[] = {{3600, 3600}, {"3600", 3600}, {"3600.0", 0}, {3600.0, 0}, {"1h", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    const Token t = Token::fromApi(Json{{"access_token", "a"}, {"expires_in", c.value}});
    EXPECT_EQ(t.expiresIn(), c.expiresIn) << c.value.dump();
    EXPECT_EQ(t.expireTime().microsecondsSinceEpoch(), kStart + c.expiresIn * 1'000'000) << c.value.dump();
  }
  const Token missing = Token::fromApi(Json{{"access_token", "a"}});
  EXPECT_EQ(missing.expiresIn(), 0);
  EXPECT_EQ(missing.refreshToken(), QString());
}

TEST_F(TokenTest, MembersOfAnyTypeReadAsText) {
  const Token t = Token::fromApi(Json{{"access_token", 12}, {"refresh_token", true}, {"id_token", nullptr}, {"env", "x"}});
  EXPECT_EQ(t.accessToken(), QStringLiteral("12"));
  EXPECT_EQ(t.refreshToken(), QStringLiteral("true"));
  EXPECT_EQ(t.idToken(), QString());
  EXPECT_EQ(t.env(), QStringLiteral("x"));
  EXPECT_EQ(Token::fromApi(Json::array()).accessToken(), QString()) << "not a map: every member empty";
}

TEST_F(TokenTest, TheStoredEntryHasSixStringMembersInOrderAndReadsBack) {
  const Token t = Token::fromApi(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"id_token", "i"}, {"expires_in", 3600}});
  // kStart is a whole second, so only the tokens made from here on carry a fraction.
  clock.advanceMicros(123'456);  // a fraction in the expiry
  const Token shifted = Token::fromApi(Json{{"access_token", "a"}, {"refresh_token", "r"}, {"id_token", "i"}, {"expires_in", 3600}});
  const Json stored = shifted.toStorageJson();
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    keys.push_back(it.key());
    EXPECT_TRUE(it->is_string()) << it.key();
  }
  // This order is not alphabetical, so a Json type that sorted its keys would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "id_token", "refresh_token", "expires_in", "expire_time", "env"}));
  EXPECT_EQ(stored["expires_in"], "3600");
  EXPECT_EQ(stored["env"], "prod");
  const QString expire = QString::fromStdString(stored["expire_time"].get<std::string>());
  EXPECT_TRUE(expire.endsWith(QStringLiteral(".123456"))) << expire.toStdString();
  EXPECT_FALSE(expire.endsWith(u'Z'));

  clock.advance(std::chrono::minutes(10));
  const Token back = Token::fromStorage(stored);
  EXPECT_EQ(back.expireTime().microsecondsSinceEpoch(), shifted.expireTime().microsecondsSinceEpoch());
  EXPECT_EQ(back.env(), QStringLiteral("prod"));
  // 60 minutes less the 10 that passed; an expiry recomputed from expires_in on reading would give
  // 60.
  EXPECT_EQ(back.remainingMinutes(), 50);
  (void)t;
}

TEST_F(TokenTest, AnUnreadableExpiryFallsBackToNowPlusExpiresIn) {
  for (const Json& bad : {Json("not a date"), Json(12345), Json::object()}) {
    const Token t = Token::fromStorage(Json{{"access_token", "a"}, {"expires_in", "60"}, {"expire_time", bad}});
    EXPECT_EQ(t.expireTime().microsecondsSinceEpoch(), kStart + 60'000'000) << bad.dump();
  }
}

TEST_F(TokenTest, RemainingIsZeroOnceExpired) {
  const Token t = Token::fromApi(Json{{"access_token", "a"}, {"expires_in", 90}});
  // 90 s holds one whole minute; the rest is dropped.
  EXPECT_EQ(t.remainingMinutes(), 1);
  // One second past the expiry, where a plain difference would be -1 s.
  clock.advance(std::chrono::seconds(91));
  EXPECT_EQ(t.remaining().count(), 0);
  EXPECT_EQ(t.remainingMinutes(), 0);
}

}  // namespace
