// The product and its allowances to and from their stored form.
#include "app_storage/realm_storage/users/models/r_product.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "loggers/my_log_printer.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>

namespace {

class ProductStorage : public kqtest::TempHomeTest {
 protected:
  // Sends the log files to the documents folder of the temporary home, the same folder appLog
  // reads.
  loggers::MyLogPrinter::ScopedInstances printers_{[this] { return home.documents(); }};

  // Flushes the printers first, since lines still buffered would be missing from the files, then
  // joins the text of the APP_ files. A file that can't be opened is skipped, so a missing line
  // may also mean an unreadable log.
  QString appLog() {
    loggers::MyLogPrinter::flushAll();
    QString all;
    const QDir dir(home.documents());
    for (const QString& name : dir.entryList({"APP_*"}, QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }
};

TEST_F(ProductStorage, RoundTripKeepsListsFlagsAndValues) {
  entities::Product p{"p1", "US", {}, "desc", {}, "Pro", "ext", {"NO_SMS", "NO_INTL"}, entities::Allowance{},
                      entities::Allowance{}};
  // Each allowance gets only one half: national for SMS, international for calls. The test thus
  // sees a present and an absent link of both kinds, and a national allowance whose values are all
  // unset.
  p.smsAllowance->national = entities::NationalAllowance{{}, std::nullopt, std::nullopt};
  p.callsAllowance->international = entities::InternationalAllowance{{"44", "33"}, true, 300};
  const app_storage::RProduct r = app_storage::RProduct::fromEntity(p);
  ASSERT_TRUE(r.smsAllowance() && r.smsAllowance()->national());
  EXPECT_TRUE(r.smsAllowance()->national()->phoneNumberPrefixes().empty());
  EXPECT_FALSE(r.smsAllowance()->national()->isAllowanceUnlimited());
  EXPECT_FALSE(r.smsAllowance()->international());
  EXPECT_EQ(r.callsAllowance()->international()->callingCountryCodes(), (std::vector<QString>{"44", "33"}));
  EXPECT_EQ(r.callsAllowance()->international()->allowanceValue(), 300);
  EXPECT_EQ(r.restrictionSet(), (std::vector<QString>{"NO_SMS", "NO_INTL"}));
  // Whole-value equality also covers the fields not checked one by one above, such as the
  // description.
  EXPECT_EQ(r.toEntity(), p);
  EXPECT_EQ(r.toJson(), p.toJson());
  const QString log = appLog();
  EXPECT_TRUE(log.contains("InternationalAllowance: Converting to RInternationalAllowance with codes: [44, 33] "
                           "(count: 2), unlimited: true, value: 300\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("InternationalAllowance: Created RInternationalAllowance with codes: [44, 33] (count: 2)\n"));

  // Only the id is set. The expected JSON shows that absent values lose their key, while the empty
  // restriction list is still written as [].
  const entities::Product bare{"p2", {}, {}, {}, {}, {}, {}, {}, {}, {}};
  const app_storage::RProduct rb = app_storage::RProduct::fromEntity(bare);
  EXPECT_FALSE(rb.smsAllowance());
  EXPECT_FALSE(rb.callsAllowance());
  EXPECT_EQ(rb.toJson(), Json::parse(R"({"id": "p2", "restrictionSet": []})"));

  // The result is dropped because only the logged line matters: an empty list prints as [] with
  // count 0 and unset values print as null.
  app_storage::RInternationalAllowance::fromEntity(entities::InternationalAllowance{{}, std::nullopt, std::nullopt});
  EXPECT_TRUE(appLog().contains("with codes: [] (count: 0), unlimited: null, value: null\n"));
}

// The cache of the user session answers first; without one, or on a miss, the record
// converts itself.
TEST_F(ProductStorage, EntityComesFromTheCacheWhenItHasOne) {
  // Converted before the cache is set, so the record itself holds the name "Stored".
  const app_storage::RProduct r = app_storage::RProduct::fromEntity(entities::Product{"p1", {}, {}, {}, {}, "Stored", {}, {}, {}, {}});
  int asked = 0;
  // The cache is shared by the whole class and this function refers to the local counter, so it
  // must be cleared before the test returns.
  app_storage::RProduct::setCache([&](const QString& id, const app_storage::RProduct& stored) {
    ++asked;
    EXPECT_EQ(stored.id(), id);
    return id == "p1" ? std::optional(entities::Product{"p1", {}, {}, {}, {}, "Cached", {}, {}, {}, {}})
                      : std::nullopt;
  });
  EXPECT_EQ(r.toEntity().name, "Cached");
  const app_storage::RProduct other = app_storage::RProduct::fromEntity(entities::Product{"p9", {}, {}, {}, {}, "Own", {}, {}, {}, {}});
  EXPECT_EQ(other.toEntity().name, "Own");
  // One question for p1, which the cache answers, and one for p9, which it does not: a miss counts
  // as asked too.
  EXPECT_EQ(asked, 2);
  app_storage::RProduct::setCache({});
  // The cached answer did not change the record, so its own name shows again once the cache is
  // gone.
  EXPECT_EQ(r.toEntity().name, "Stored");
}

}  // namespace
