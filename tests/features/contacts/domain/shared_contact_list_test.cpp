// The shared contact list: copies share their contacts, and a change to one list (added,
// removed, reordered, emptied) never shows in a copy taken before it.
#include "features/contacts/domain/shared_contact_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../../../utils/qstring_printer.h"

namespace contacts {
namespace {

// The first name is derived from the id, so a contact found through an iterator can be checked by
// more than the id it was searched for.
entities::Contact named(const QString& id) {
  entities::Contact c;
  c.id = id;
  c.firstName = QStringLiteral("First ") + id;
  return c;
}

// Keeps the list's order, so comparing the result also checks the order of the contacts.
QStringList idsOf(const SharedContactList& l) {
  QStringList out;
  for (const entities::Contact& c : l) out << c.id;
  return out;
}

TEST(SharedContactList, ReadsAsTheContactsItWasMadeOf) {
  const SharedContactList list(ContactList{named("a"), named("b"), named("c")});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, "b");
  EXPECT_EQ(list.front().id, "a");
  EXPECT_EQ(list.back().id, "c");
  EXPECT_EQ(idsOf(list), (QStringList{"a", "b", "c"}));
  // Iterators can be subtracted, and the distance agrees with size().
  EXPECT_EQ(list.end() - list.begin(), 3);
  EXPECT_EQ(std::find_if(list.begin(), list.end(), [](const entities::Contact& c) { return c.id == "c"; })->firstName,
            QStringLiteral("First c"));
  const ContactList copied = list.toList();
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[2].id, "c");
  EXPECT_NE(&copied[2], &list[2]) << "toList gives contacts of its own";
  EXPECT_TRUE(SharedContactList().empty());
  EXPECT_EQ(SharedContactList().begin(), SharedContactList().end());
}

TEST(SharedContactList, AChangeNeverReachesACopyTakenBefore) {
  // A change works on the handles, which are shared pointers to const contacts. It can add, drop
  // or reorder contacts but cannot alter one that a copy also holds.
  struct Row {
    const char* name;
    std::function<void(SharedContactList::Handles&)> change;
    QStringList after;
  };
  const std::vector<Row> rows = {
      {"appended", [](auto& h) { h.push_back(std::make_shared<const entities::Contact>(named("d"))); },
       {"a", "b", "c", "d"}},
      {"one removed", [](auto& h) { h.erase(h.begin() + 1); }, {"a", "c"}},
      {"reordered", [](auto& h) { std::reverse(h.begin(), h.end()); }, {"c", "b", "a"}},
      {"emptied", [](auto& h) { h.clear(); }, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from a fresh list, so no change carries over into the next.
    SharedContactList list(ContactList{named("a"), named("b"), named("c")});
    const SharedContactList copy = list;
    EXPECT_EQ(&copy[0], &list[0]) << "a copy shares the contacts";
    // The copy still shares the list at this point, so edit() must give this list handles of its
    // own before the change runs. Otherwise "emptied" would empty the copy as well.
    r.change(list.edit());
    EXPECT_EQ(idsOf(list), r.after);
    EXPECT_EQ(idsOf(copy), (QStringList{"a", "b", "c"})) << "the copy taken before";
    // A second change of the now unshared list stays in it too.
    SharedContactList again = copy;
    // The first edit() parts this list from the copy and the second finds it already apart. Both x
    // and y must end up in the same list, so a second call may not start again from the shared
    // contents.
    again.edit().push_back(std::make_shared<const entities::Contact>(named("x")));
    again.edit().push_back(std::make_shared<const entities::Contact>(named("y")));
    EXPECT_EQ(idsOf(again), (QStringList{"a", "b", "c", "x", "y"}));
    EXPECT_EQ(idsOf(copy), (QStringList{"a", "b", "c"}));
  }
}

}  // namespace
}  // namespace contacts
