// The listing of a ports record's empty members: found by the compiler from the record
// itself, so a port added later is listed without anyone touching the listing.

#include "core/ports/unfilled.h"

#include <gtest/gtest.h>

#include <QObject>
#include <optional>

namespace {

struct Lookups {
  std::function<int(const QString&)> byNumber;
  std::function<void()> teammates;
};

class Source {
 public:
  virtual ~Source() = default;
};

// Every kind of member a ports record holds.
struct Ports {
  std::function<void(const QString&, int)> navigate;
  QString endpoint;                      // a setting: never listed
  Lookups lookups;                       // a group: listed as "lookups.<name>"
  QPointer<QObject> holder;
  std::shared_ptr<Source> shared;
  Source* raw = nullptr;
  core::ports::Optional<std::function<void()>> fallBack;  // allowed to stay empty
  std::optional<QString> name;           // a setting
  quint16 port = 4000;                   // a setting
  std::function<bool()> last;
};

TEST(PortsUnfilled, ListsEveryEmptyPortByItsNameInOrder) {
  EXPECT_EQ(core::ports::unfilled(Ports{}),
            (QStringList{"navigate", "lookups.byNumber", "lookups.teammates", "holder", "shared", "raw", "last"}));
  EXPECT_EQ(core::ports::portNames<Ports>(), core::ports::unfilled(Ports{}));
}

TEST(PortsUnfilled, AFilledPortIsNoLongerListed) {
  QObject object;
  Source source;
  struct Case {
    const char* port;
    std::function<void(Ports&)> fill;
  };
  const std::vector<Case> cases = {
      {"navigate", [](Ports& p) { p.navigate = [](const QString&, int) {}; }},
      {"lookups.byNumber", [](Ports& p) { p.lookups.byNumber = [](const QString&) { return 1; }; }},
      {"lookups.teammates", [](Ports& p) { p.lookups.teammates = [] {}; }},
      {"holder", [&](Ports& p) { p.holder = &object; }},
      {"shared", [](Ports& p) { p.shared = std::make_shared<Source>(); }},
      {"raw", [&](Ports& p) { p.raw = &source; }},
      {"last", [](Ports& p) { p.last = [] { return true; }; }},
  };
  Ports all;
  for (const Case& c : cases) {
    Ports one;
    c.fill(one);
    EXPECT_FALSE(core::ports::unfilled(one).contains(QString::fromUtf8(c.port))) << c.port;
    EXPECT_EQ(core::ports::unfilled(one).size(), qsizetype(cases.size()) - 1) << c.port;
    c.fill(all);
  }
  EXPECT_TRUE(core::ports::unfilled(all).isEmpty()) << core::ports::unfilled(all).join(", ").toStdString();
}

TEST(PortsUnfilled, AQPointerWhoseObjectWentIsEmptyAgain) {
  Ports p;
  {
    QObject gone;
    p.holder = &gone;
    EXPECT_FALSE(core::ports::unfilled(p).contains(QStringLiteral("holder")));
  }
  EXPECT_TRUE(core::ports::unfilled(p).contains(QStringLiteral("holder")));
}

TEST(PortsUnfilled, AnOptionalPortStillWorksAsItsMember) {
  Ports p;
  int called = 0;
  p.fallBack = [&] { ++called; };
  if (p.fallBack) p.fallBack();
  EXPECT_EQ(called, 1);
}

}  // namespace
