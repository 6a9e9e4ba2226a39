// The product and its allowances to and from their stored form.
#include "app_storage/record_conversions/product_storage.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "loggers/my_log_printer.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>

namespace storage {
namespace {

class ProductStorage : public kqtest::TempHomeTest {
 protected:
  loggers::MyLogPrinter::ScopedInstances printers_{[this] { return home.documents(); }};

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
  entities::Product p{"p1", "US", {}, "desc", {}, "Pro", "ext", entities::Allowance{}, entities::Allowance{}};
  p.smsAllowance->national = entities::NationalAllowance{{}, std::nullopt, std::nullopt};
  p.callsAllowance->international = entities::InternationalAllowance{{"44", "33"}, true, 300};
  const r_product::RProduct r = toRProduct(p);
  ASSERT_TRUE(r.smsAllowance && r.smsAllowance->national);
  EXPECT_TRUE(r.smsAllowance->national->phoneNumberPrefixes.isEmpty());
  EXPECT_FALSE(r.smsAllowance->national->isAllowanceUnlimited);
  EXPECT_FALSE(r.smsAllowance->international);
  EXPECT_EQ(r.callsAllowance->international->callingCountryCodes, (QStringList{"44", "33"}));
  EXPECT_EQ(r.callsAllowance->international->allowanceValue, 300);
  EXPECT_EQ(toProduct(r).toJson(), p.toJson());
  const QString log = appLog();
  EXPECT_TRUE(log.contains("InternationalAllowance: Converting to RInternationalAllowance with codes: [44, 33] "
                           "(count: 2), unlimited: true, value: 300\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("InternationalAllowance: Created RInternationalAllowance with codes: [44, 33] (count: 2)\n"));

  const entities::Product bare{"p2", {}, {}, {}, {}, {}, {}, {}, {}};
  const r_product::RProduct rb = toRProduct(bare);
  EXPECT_FALSE(rb.smsAllowance);
  EXPECT_FALSE(rb.callsAllowance);
  EXPECT_EQ(toProduct(rb).toJson(), Json::parse(R"({"id": "p2"})"));

  toRInternationalAllowance(entities::InternationalAllowance{{}, std::nullopt, std::nullopt});
  EXPECT_TRUE(appLog().contains("with codes: [] (count: 0), unlimited: null, value: null\n"));
}

}  // namespace
}  // namespace storage
