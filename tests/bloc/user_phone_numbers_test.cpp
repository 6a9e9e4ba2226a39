// The caller-ID list's order, the default chosen from it, and the states' equality.
#include "bloc/user_phone_numbers_bloc.h"

#include <gtest/gtest.h>

using bloc::UserPhoneNumbersBloc;
using bloc::UserPhoneNumbersState;

namespace {

// Builds an active number whose digits follow from its id: "3" gives "+15553". Passing
// std::nullopt leaves the name absent, which is a different case from an empty name.
graphql::PhoneNumber number(const char* id, std::optional<const char*> name) {
  graphql::PhoneNumber n{};
  n.id = QString::fromLatin1(id);
  n.active = true;
  if (name) n.name = QString::fromLatin1(*name);
  n.number = QStringLiteral("+1555") + n.id;
  n.routingType = graphql::PhoneNumberRoutingType::EXTENSION;
  n.createdAt = core::DateTime::utc(2024, 1, 1);
  return n;
}

// Reduces a list to its ids, so one comparison checks the whole order and a failure shows it.
QStringList ids(const std::vector<graphql::PhoneNumber>& list) {
  QStringList out;
  for (const auto& n : list) out << n.id;
  return out;
}

TEST(PhoneNumberOrder, ByNameInCodeUnitOrderAbsentAndEmptyNamesFirst) {
  // Absent names come first, then the empty one. Numbers 3 and 6 compare equal and keep their
  // input order. Capital B precedes a because its code unit is smaller, and the non-ASCII name
  // comes last.
  std::vector<graphql::PhoneNumber> list = {number("1", "b"), number("2", "B"), number("3", std::nullopt),
                                            number("4", ""),  number("5", "a"), number("6", std::nullopt),
                                            number("7", "Ä")};
  UserPhoneNumbersBloc::sortByName(list);
  EXPECT_EQ(ids(list), (QStringList{"3", "6", "4", "2", "5", "1", "7"}));
}

entities::PhoneNumber entity(const char* id, const char* number) {
  entities::PhoneNumber e;
  e.id = QString::fromLatin1(id);
  e.number = QString::fromLatin1(number);
  return e;
}

TEST(DefaultNumberChoice, Table) {
  // Two entries share "+2", so the table can show that the first match, b, is taken.
  const std::vector<entities::PhoneNumber> list = {entity("a", "+1"), entity("b", "+2"), entity("c", "+2")};
  struct Row {
    std::optional<QString> given;
    const char* expected;  // id, or null for none
  };
  // No number, an unknown one and an empty one all fall back to the first entry.
  const Row rows[] = {{std::nullopt, "a"}, {QStringLiteral("+2"), "b"}, {QStringLiteral("+9"), "a"}, {QStringLiteral(""), "a"}};
  for (const Row& r : rows) {
    const auto chosen = UserPhoneNumbersBloc::chooseDefault(list, r.given);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, r.expected);
  }
  // With an empty list there is nothing to fall back to, so callers must handle an absent result.
  EXPECT_FALSE(UserPhoneNumbersBloc::chooseDefault({}, QStringLiteral("+1")));
}

// Two loading states with different lists are equal if their defaults are, so a change of the list
// alone cannot be seen by comparing them. Loaded and updated states do compare the list.
TEST(PhoneNumberStates, LoadingComparesByItsDefaultOnly) {
  const auto a = entity("a", "+1");
  EXPECT_EQ(UserPhoneNumbersState::loading({a}, a), UserPhoneNumbersState::loading({}, a));
  EXPECT_NE(UserPhoneNumbersState::loaded({a}, a), UserPhoneNumbersState::loaded({}, a));
  EXPECT_NE(UserPhoneNumbersState::loading({a}, a), UserPhoneNumbersState::loaded({a}, a));
  EXPECT_EQ(UserPhoneNumbersState::error(QStringLiteral("x")), UserPhoneNumbersState::error(QStringLiteral("x")));
  EXPECT_NE(UserPhoneNumbersState::updated({a}, a), UserPhoneNumbersState::updated({a, a}, a));
}

}  // namespace
