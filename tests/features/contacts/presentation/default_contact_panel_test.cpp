// The default-contact panel built from its holder's states: the rows it shows, the
// texts of the empty and failed states, "Select" with its five-second pause, and the
// panel closing once the choice is done.
#include "features/contacts/presentation/widgets/default_contact_panel.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "scripted_default_contacts.h"

namespace contacts::testing {
namespace {

// The panel, the scripted service and the manual clock come from the base fixture. This class adds
// what the panel reports back: calls mapped to a contact, and requests to close.
class DefaultContactPanelTest : public DefaultContactPanelFixture {
 protected:
  // Without a cdr the panel is opened for a phone number alone. With one, an accepted choice also
  // goes through the mapping callback, which records "callId contactId" and reports success.
  void make(std::optional<QString> cdr = std::nullopt) {
    makePanel(QStringLiteral("+15550177"), cdr, [this] { ++dismissed; }, [this](QString callId, QString contactId) -> QCoro::Task<bool> {
      mapped << callId + u' ' + contactId;
      co_return true;
    });
    settle();
  }
  // Events and clock callbacks can each queue more of the other, so they alternate for ten rounds.
  // Deferred deletions come last, so that replaced rows no longer turn up in searches.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      clock.flush();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QStringList texts(const char* name) const {
    QStringList out;
    for (QLabel* l : panel->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
  }
  // Every message label is centred across the panel, as the design places them.
  bool messagesCentred() const {
    const auto labels = panel->findChildren<QLabel*>(QStringLiteral("defaultContactMessage"));
    // The empty check is needed because all_of is true for an empty list, and a missing message
    // would then pass as centred.
    return !labels.isEmpty() && std::all_of(labels.begin(), labels.end(), [](QLabel* l) {
      return l->alignment().testFlag(Qt::AlignHCenter);
    });
  }
  QList<QPushButton*> selects() const { return panel->findChildren<QPushButton*>(QStringLiteral("defaultContactSelect")); }

  QStringList mapped;
  int dismissed = 0;
};

TEST_F(DefaultContactPanelTest, RowsShowNameEntityCompanyAndTheCurrentDefault) {
  // The company is given, absent and empty in turn. Absent and empty must look the same: a
  // subtitle without the separator.
  service->contacts = {row("c1", "Grace", "Hopper", "Contact", QStringLiteral("Navy"), false),
                       row("c2", "Grace", "Brewster", "Lead", std::nullopt, true),
                       row("c3", "Ada", "", "Lead", QString(), false)};
  make();
  EXPECT_EQ(service->asked, QStringList{"+15550177"}) << "loaded when first shown";
  // The name is first and last joined by a space, so an empty last name leaves "Ada " with the
  // space at its end.
  EXPECT_EQ(texts("defaultContactName"), (QStringList{"Grace Hopper", "Grace Brewster", "Ada "}));
  EXPECT_EQ(texts("defaultContactSubtitle"), (QStringList{"Contact | Navy", "Lead", "Lead"}))
      << "without a company name only the entity";
  EXPECT_EQ(texts("defaultContactCurrentlyUsed"), QStringList{"Currently Used"});
  // Three rows but two buttons: c2 is already the default and shows "Currently Used" instead.
  ASSERT_EQ(selects().size(), 2);
  for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("defaultContactName")))
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

TEST_F(DefaultContactPanelTest, EmptyAndFailedStatesShowTheirTexts) {
  make();
  EXPECT_EQ(texts("defaultContactMessage"), QStringList{"No contacts found"});
  EXPECT_TRUE(messagesCentred());
  service->contacts = {row("c1", "Grace", "Hopper", "Contact", QString(), false)};
  service->accept = false;
  // The new script takes effect on a fresh load, sent to the holder of the panel that is already
  // open.
  panel->bloc().add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  settle();
  selects().front()->click();
  settle();
  EXPECT_EQ(texts("defaultContactMessage"), QStringList{"Failed to set default contact"});
  EXPECT_TRUE(messagesCentred());
  EXPECT_EQ(dismissed, 0) << "an error stays until the user closes the panel";
}

TEST_F(DefaultContactPanelTest, SelectSendsOneChoiceInFiveSecondsAndTheDoneChoiceClosesThePanel) {
  service->contacts = {row("c1", "Grace", "Hopper", "Contact", QString(), false),
                       row("c2", "Grace", "Brewster", "Lead", QString(), false)};
  service->accept = false;  // the list stays, so a second click finds a button
  make(QStringLiteral("cdr-9"));
  selects().back()->click();
  settle();
  // The clock is moved by hand, so the pause is tested to the millisecond: 4999 is still inside
  // it.
  clock.advance(std::chrono::milliseconds(4999));
  // The refused choice replaced the rows with an error text, so the list is loaded again to get a
  // button to click.
  panel->bloc().add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  settle();
  selects().back()->click();
  settle();
  EXPECT_EQ(service->chosen, QStringList{"c2 +15550177"}) << "within five seconds: ignored";
  // 4999 + 1 = 5000 ms, the exact moment at which a choice is accepted again.
  clock.advance(std::chrono::milliseconds(1));
  panel->bloc().add(LoadContactsByPhoneNumber{QStringLiteral("+15550177")});
  settle();
  service->accept = true;
  selects().front()->click();
  settle();
  EXPECT_EQ(service->chosen, (QStringList{"c2 +15550177", "c1 +15550177"}));
  // The first choice reached the service but was refused, so just the accepted c1 is mapped to the
  // call.
  EXPECT_EQ(mapped, QStringList{"cdr-9 c1"}) << "opened for a call: its record is mapped";
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace contacts::testing
