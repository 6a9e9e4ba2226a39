// The add-to-call and transfer sheets on each tab in each list state, the transfer
// choice dialog and the in-call contact panel unanswered, answered and restricted, on
// a real X server, written under KQ_SCREENSHOT_DIR for the developer to look at.

#include "../add_to_call_support.h"

#include "bloc/call/call_bloc.h"
#include "components/input_phone_number_controller.h"
#include "components/text_controller.h"
#include "core/bloc/cubit.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"
#include "features/dial/presentation/widgets/participant_info/participant_info.h"

#include <QDir>

namespace {

using contacts::TeammateState;
using kqtest::colleague;
using kqtest::contact;

// Builds each widget over scripted data, shows it in the test window and writes what it draws to a
// PNG. Appearance is not asserted; save() only checks that the image was written. Every sheet gets
// a rig of its own, so no list state leaks from one picture into the next. The order within a pass
// matters: parent, geometry, show, tab, data, save, and then delete while the rig the sheet points
// into still exists. Holder supplies the contact panel with a call state without a real call bloc.
template <typename S>
class Holder : public core::bloc::Cubit<S> {
 public:
  explicit Holder(S s) : core::bloc::Cubit<S>(std::move(s)) {}
  // The base class depends on S, so emit can be found only through this->.
  void set(S s) { this->emit(std::move(s)); }
};

class AddToCallScreens : public kqtest::UiTest {
 protected:
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};

  void save(QWidget* w, const QString& name) {
    // Handling one event can post another, such as a layout followed by a repaint, so several
    // rounds run before the grab.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    // A failed assertion returns from save() only: the test is marked failed but goes on to the
    // next picture.
    ASSERT_TRUE(w->grab().save(dir + u'/' + name + QStringLiteral(".png")));
  }
  static std::vector<entities::Teammate> seedColleagues() {
    auto echo = colleague("u1", QStringLiteral("Echo"), QStringLiteral("Colleague"), QStringLiteral("600"));
    echo.presenceStatus = entities::TeammatePresenceStatus::AVAILABLE;
    auto sam = colleague("u2", QStringLiteral("Sam"), QStringLiteral("Lane"), QStringLiteral("102"));
    sam.presenceStatus = entities::TeammatePresenceStatus::BUSY;
    // This colleague has no number and no presence set, to show the row with those parts absent.
    auto dana = colleague("u3", QStringLiteral("Dana"), QStringLiteral("Whitfield"), std::nullopt,
                          QStringLiteral("UserRoleEnum.SUPERVISOR"));
    auto alex = colleague("u4", QStringLiteral("Alex"), QStringLiteral("Moreno"), QStringLiteral("205"),
                          QStringLiteral("UserRoleEnum.ADMIN"));
    return {echo, sam, dana, alex};
  }
  static contacts::ContactList seedContacts() {
    // The first two contacts share a number, and the last has neither a last name nor a number, so
    // sparse rows are drawn as well.
    return {contact("c1", QStringLiteral("Avery"), QStringLiteral("Hughes"), {QStringLiteral("+12125550177")}),
            contact("c2", QStringLiteral("Carmen"), QStringLiteral("Ortiz"), {QStringLiteral("+12125550177")}),
            contact("c3", QStringLiteral("Echo"), QStringLiteral("test"), {QStringLiteral("600")}),
            contact("c4", QStringLiteral("Jordan"), QString(), {})};
  }
};

TEST_F(AddToCallScreens, SheetsOnEachTab) {
  struct ListState {
    const char* name;
    int kind;  // 0 loading, 1 list, 2 empty with filters, 3 error
  };
  const ListState states[] = {{"loading", 0}, {"list", 1}, {"empty", 2}, {"error", 3}};
  for (dial::CallNavEnum mode : {dial::CallNavEnum::ADD_TO_CALL, dial::CallNavEnum::TRANSFER_CALL}) {
    const QString prefix = mode == dial::CallNavEnum::ADD_TO_CALL ? QStringLiteral("add_to_call") : QStringLiteral("transfer");
    for (int tab = 0; tab < 2; ++tab) {
      for (const ListState& st : states) {
        kqtest::AddToCallRig rig;
        rig.colleagues.filters = true;
        rig.contacts.filters = true;
        auto call = kqtest::liveCall("c");
        // The two branches create different classes, so one is cast to the common base to give the
        // conditional a single type.
        dial::AddOrTransferSheet* s = mode == dial::CallNavEnum::ADD_TO_CALL
                                          ? static_cast<dial::AddOrTransferSheet*>(new dial::AddOrCallBottomSheet(call, &rig.ports))
                                          : new dial::TransferCallBottomSheet(call, &rig.ports);
        // Setting a parent hides a widget in Qt, so show() has to come after it.
        s->setParent(window.get());
        s->setGeometry(0, 0, 400, 560);
        s->show();
        s->selectTab(tab);
        if (tab == 0) {
          switch (st.kind) {
            case 0: rig.colleagues.set(TeammateState::loading()); break;
            case 1: rig.colleagues.set(TeammateState::loaded(seedColleagues(), true, false, std::nullopt)); break;
            case 2:
              // The text in the search box matches the query in the state below, so the picture
              // shows an empty result for a search that was really typed.
              s->searchText()->setText(QStringLiteral("zed"));
              rig.colleagues.set(TeammateState::loaded({}, false, false, QStringLiteral("zed")));
              break;
            default: rig.colleagues.set(TeammateState::error(QStringLiteral("down"))); break;
          }
        } else {
          switch (st.kind) {
            // Nothing is published, so the picture shows the tab before its first list arrives.
            case 0: break;
            case 1: rig.contacts.publish(seedContacts()); break;
            case 2: rig.contacts.publish({}); break;
            default: rig.contacts.fail(QStringLiteral("Couldn't reach the server")); break;
          }
        }
        // The name joins mode, tab and state: the first tab of the add sheet with a list gives
        // add_to_call_colleagues_list.png. Two modes, two tabs and four states make 16 such
        // pictures.
        save(s, prefix + (tab == 0 ? QStringLiteral("_colleagues_") : QStringLiteral("_contacts_")) +
                    QString::fromLatin1(st.name));
        // The sheet holds a pointer to the rig's ports, so it must go before the rig leaves scope
        // at the end of this pass.
        delete s;
      }
    }
    // The keypad tab has no list states, so it is taken once per mode, with a new rig and no call.
    kqtest::AddToCallRig rig;
    dial::AddOrTransferSheet* s = mode == dial::CallNavEnum::ADD_TO_CALL
                                      ? static_cast<dial::AddOrTransferSheet*>(new dial::AddOrCallBottomSheet(nullptr, &rig.ports))
                                      : new dial::TransferCallBottomSheet(nullptr, &rig.ports);
    s->setParent(window.get());
    s->setGeometry(0, 0, 400, 560);
    s->show();
    s->selectTab(2);
    // Only the transfer sheet gets a number; the add sheet's picture shows the keypad empty.
    if (mode == dial::CallNavEnum::TRANSFER_CALL) s->numberController()->setText(QStringLiteral("600"));
    save(s, prefix + QStringLiteral("_keypad"));
    delete s;
  }
}

TEST_F(AddToCallScreens, TransferDialog) {
  kqtest::AddToCallRig rig;
  const Json echo = models::Participant::makeCallParticipant(
      colleague("u1", QStringLiteral("Echo"), QStringLiteral("Colleague"), QStringLiteral("600")));
  auto* back = new QWidget(window.get());
  back->setGeometry(0, 0, 400, 700);
  // A plain child widget does not paint its background by default, so without this the dim colour
  // set below would not appear.
  back->setAutoFillBackground(true);
  QPalette pal = back->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::dim));
  back->setPalette(pal);
  auto* d = new dial::TransferCallModalDialog({kqtest::liveCall("c"), echo, false, true, false}, &rig.ports, back);
  // The dialog must have its final size before it is centred: at 320 wide, for example, it would
  // be placed at x = 40.
  d->adjustSize();
  d->move((400 - d->width()) / 2, (700 - d->height()) / 2);
  back->show();
  // The backdrop is grabbed, not the dialog, so the picture includes both; deleting the backdrop
  // then deletes the dialog, its child.
  save(back, QStringLiteral("transfer_dialog"));
  delete back;
}

TEST_F(AddToCallScreens, ContactPanel) {
  struct Row {
    const char* name;
    bool confirmed;
    bool restricted;
    bool link;
  };
  // The two answered rows differ only in the link: with one the contact can be opened, without one
  // the button reads as looking up.
  const Row rows[] = {{"contact_panel_unanswered", false, false, false},
                      {"contact_panel_answered", true, false, true},
                      {"contact_panel_answered_looking_up", true, false, false},
                      {"contact_panel_restricted", true, true, true}};
  for (const Row& r : rows) {
    dial::ParticipantInfoPorts ports;
    Json data = Json::object();
    if (r.link) data["deeplinkUrl"] = "https://crm.example.com/contacts/c3";
    const models::Participant echo(QStringLiteral("+12125550177"), QStringLiteral("Avery"), QStringLiteral("Hughes"),
                                   QStringLiteral("+1 212-555-0177"), std::nullopt, models::ParticipantTypeEnum::Contact,
                                   std::nullopt, std::nullopt, std::nullopt, data);
    // The participant is captured by value, so the port does not depend on the local variable.
    ports.participants = [echo](const dial::CallPtr&) { return std::vector<models::Participant>{echo}; };
    ports.isConfirmed = [r](const dial::CallPtr&) { return r.confirmed; };
    ports.cdrCallId = [](const dial::CallPtr&) { return QString(); };
    ports.crmContactsRestricted = [r] { return r.restricted; };
    // No state is emitted after this first one, so the look of the panel follows from the ports.
    Holder<bloc::CallBlocState> calls{bloc::CallBlocState()};
    auto* p = new dial::ParticipantInfo(kqtest::liveCall("c"), &calls, nullptr, &ports, window.get());
    p->setGeometry(0, 0, 400, 560);
    p->show();
    save(p, QString::fromLatin1(r.name));
    // Deleted before calls and ports, which the panel points to and which end with this pass.
    delete p;
  }
}

}  // namespace
