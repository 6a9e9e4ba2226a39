/*
 * Replaces the lists and actions behind the add-to-call widgets with objects that record what is
 * asked of them. The rig owns both fake lists and fills the ports with lambdas that write into its
 * own members. A request changes nothing in the lists by itself: a test reads what was recorded,
 * then pushes the reply through the fakes' own methods, which raise the signals. The lambdas hold
 * the rig's address, so it must stay alive and in place for as long as the ports are used.
 */
#pragma once
// What the add-to-call tests share: colleague and contact lists whose state a test
// sets, ports that record every request, and colleagues and contacts to list.

#include "../../../components/ui_fixture.h"
#include "entities/contact.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"
#include "utils/user_locale_provider.h"

#include <QStringList>
#include <vector>

namespace kqtest {

class FakeColleagues final : public dial::ColleagueListSource {
 public:
  contacts::TeammateState now;
  bool searching = false;
  bool filters = false;
  std::vector<dial::TeammateListEvent> sent;
  const contacts::TeammateState& state() const override { return now; }
  bool isSearching() const override { return searching; }
  bool hasActiveFilters() const override { return filters; }
  void send(dial::TeammateListEvent e) override { sent.push_back(std::move(e)); }
  // The state is stored before the signal, so a listener that calls state() sees the new one. The
  // searching and filters flags raise no signal themselves and have to be set before this call to
  // be seen with it.
  void set(contacts::TeammateState s) {
    now = std::move(s);
    Q_EMIT stateChanged();
  }
  // "LoadTeammates", "OnSearchTeammates:<query>", "LoadMoreTeammates", "RefreshTeammates".
  QStringList names() const {
    // The last branch takes every event not matched above it, so a new kind of event would be
    // listed as "RefreshTeammates" until it gets its own branch.
    QStringList out;
    for (const auto& e : sent) {
      if (std::holds_alternative<contacts::LoadTeammates>(e)) out << QStringLiteral("LoadTeammates");
      else if (auto* s = std::get_if<contacts::OnSearchTeammates>(&e)) out << QStringLiteral("OnSearchTeammates:") + s->query;
      else if (std::holds_alternative<contacts::LoadMoreTeammates>(e)) out << QStringLiteral("LoadMoreTeammates");
      else out << QStringLiteral("RefreshTeammates");
    }
    return out;
  }
};

class FakeContacts final : public dial::ContactListSource {
 public:
  bool loading = false;
  bool filters = false;
  QStringList sent;  // "LoadEvent", "SearchEvent:<query>"
  bool isLoading() const override { return loading; }
  bool hasActiveFilters() const override { return filters; }
  void load() override { sent << QStringLiteral("LoadEvent"); }
  void search(const QString& q) override { sent << QStringLiteral("SearchEvent:") + q; }
  // Delivers a list without touching the loading flag; a test that wants loading to end calls
  // setLoading(false) as well.
  void publish(const contacts::ContactList& l) { Q_EMIT contacts(contacts::SharedContactList(l)); }
  void fail(const QString& e) { Q_EMIT failed(e); }
  void setLoading(bool on) {
    loading = on;
    Q_EMIT flagsChanged();
  }
};

// The extension and role have defaults, so a colleague without them needs an explicit
// std::nullopt.
inline entities::Teammate colleague(const char* id, std::optional<QString> first, std::optional<QString> last,
                                    std::optional<QString> extension = QStringLiteral("201"),
                                    std::optional<QString> role = QStringLiteral("UserRoleEnum.AGENT")) {
  entities::Teammate t;
  t.id = QString::fromLatin1(id);
  t.firstName = std::move(first);
  t.lastName = std::move(last);
  t.extension = std::move(extension);
  t.role = std::move(role);
  return t;
}

inline entities::Contact contact(const char* id, const QString& first, const QString& last, QStringList numbers) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = first;
  c.lastName = last;
  c.phoneNumbers = std::move(numbers);
  return c;
}

// Ports that record what the sheets, tabs and dialog ask for.
struct AddToCallRig {
  FakeColleagues colleagues;
  FakeContacts contacts;
  dial::AddOrTransferPorts ports;
  std::vector<Json> added;
  // Each transfer is kept with the call it was asked for, in separate lists, so a test can tell
  // which kind was requested and on which call.
  std::vector<std::pair<dial::CallPtr, Json>> blind, attended;
  QStringList nameSearches;
  std::vector<core::navigation::ViewRef> modals;
  int modalDismissed = 0;
  int panelDismissed = 0;
  int toKeypad = 0;
  std::vector<std::pair<QString, QString>> tracked;  // event, page source
  // Null until a test sets it. The port reads it at the time of the request, so it can be changed
  // after the widgets are built.
  dial::CallPtr last;

  AddToCallRig() {
    // Hands out a plain pointer to the rig's member; the rig keeps ownership.
    ports.colleagues = [this] { return &colleagues; };
    ports.contacts = [this] { return &contacts; };
    ports.add2Call = [this](const Json& p) { added.push_back(p); };
    ports.blindTransfer = [this](const dial::CallPtr& c, const Json& p) { blind.push_back({c, p}); };
    ports.attendedTransfer = [this](const dial::CallPtr& c, const Json& p) { attended.push_back({c, p}); };
    ports.contactNameSearch = [this](const QString& t) { nameSearches << t; };
    ports.lastCall = [this] { return last; };
    ports.showModal = [this](core::navigation::ViewRef v) { modals.push_back(std::move(v)); };
    ports.dismissModal = [this] { ++modalDismissed; };
    ports.dismissPanel = [this] { ++panelDismissed; };
    ports.navigateToKeypad = [this] { ++toKeypad; };
    ports.track = [this](const QString& e, const QString& s) { tracked.push_back({e, s}); };
  }
  // Gives null when fewer than i + 1 modals were shown or when that one is not a transfer dialog,
  // so tests should check it first. The pointer leads into the shown view and is good only while
  // that view lives.
  const dial::TransferCallDialogData* modalData(size_t i = 0) const {
    if (i >= modals.size()) return nullptr;
    auto* v = dynamic_cast<const dial::TransferCallDialogView*>(modals[i].get());
    return v ? &v->data : nullptr;
  }
};

// Makes a new object each time, so two calls with the same id are still different pointers.
inline dial::CallPtr liveCall(const char* id) { return std::make_shared<sip::Call>(QString::fromLatin1(id), nullptr, true); }

}  // namespace kqtest
