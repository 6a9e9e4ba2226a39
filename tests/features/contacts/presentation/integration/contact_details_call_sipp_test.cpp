// VIEW CONTACT's numbers against real peers: the screen's participant map goes to the
// call state machine, which registers at Kamailio and calls a SIPp far end; SIPp's log
// shows the INVITE of the number chosen from the call tile's menu.
#include "dial_on_kamailio.h"
#include "features/contacts/presentation/pages/contact_details_screen.h"

#include <QMenu>
#include <QRegularExpression>

namespace {

using kqtest::waitUntil;
using namespace contacts;

class ContactDetailsCallSipp : public kqtest::DialOnKamailio {
 protected:
  // Counts the request lines in SIPp's log whose user part matches `user`. The argument is spliced
  // into the pattern as it stands, so a literal plus must come escaped: "\\+12125550147" finds
  // "INVITE sip:+12125550147@". MultilineOption lets ^ match at every line of the log, not just at
  // its start. Each logged request line counts, so a repeated INVITE raises the number.
  int invitesTo(const QString& user) const {
    return sippMessages(peer.sippPort())
        .count(QRegularExpression(QStringLiteral("^INVITE sips?:") + user + u'@', QRegularExpression::MultilineOption));
  }
};

entities::NonCrmPhonesTypes phone(const char* number) {
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("work");
  p.number = QString::fromLatin1(number);
  p.e164number = QString::fromLatin1(number);
  return p;
}

TEST_F(ContactDetailsCallSipp, TheSecondNumberOfTheCallTilesMenuIsInvited) {
  makePage();
  ContactDetailBloc detail;
  entities::Contact c;
  c.id = QStringLiteral("c-7");
  c.firstName = QStringLiteral("Ada");
  c.lastName = QStringLiteral("Lovelace");
  c.type = QStringLiteral("CRM");
  // The order matters: actions()[1] below must be the entry of the number ending in 0147.
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone("+12125550146"), phone("+12125550147")};
  c.phoneNumbers = {QStringLiteral("+12125550146"), QStringLiteral("+12125550147")};
  detail.add(ContactDetailLoadedEvent{c});
  int closedThenKeypad = 0;
  bool closed = false;
  ContactDetailsPorts ports;
  ports.makeCall = [this](const Json& participant) { callBloc->add(bloc::OnMakeCallEvent(participant)); };
  ports.back = [&] { closed = true; };
  // Adds 1 only when back has already run. A keypad shown first would leave the count at 0, so the
  // 1 expected below checks both the order and that it happened once.
  ports.navigateToKeypad = [&] { closedThenKeypad += closed ? 1 : 0; };
  ContactDetailsScreen screen(detail, nullptr, ports);
  screen.resize(400, 700);
  screen.show();
  // The far end is started before the tap, which places the call.
  startSipp(QStringLiteral("uas_echo.xml"), false, true);

  screen.tapCall();
  ASSERT_NE(screen.tileMenu(), nullptr);
  screen.tileMenu()->actions()[1]->trigger();
  ASSERT_TRUE(waitUntil([&] { return invitesTo(QStringLiteral("\\+12125550147")) >= 1; }, 20000))
      << sippMessages(peer.sippPort()).left(3000).toStdString() << logs();
  // Checked only after the other number's INVITE is in the log, so 0 cannot merely mean that
  // nothing was sent yet.
  EXPECT_EQ(invitesTo(QStringLiteral("\\+12125550146")), 0);
  EXPECT_EQ(closedThenKeypad, 1) << "the screen closes, then the keypad shows the call";
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << logs();
  if (const auto active = cm->activeCall()) core::spawn(active->hangup(), "hangup");
  EXPECT_TRUE(farEndDone());
}

}  // namespace
