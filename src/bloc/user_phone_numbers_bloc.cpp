/*
 * Turns phone number events into a sequence of emitted states. A fetch queues a read of the stored
 * list and also asks the service; whichever list is used is sorted, saved when a user ID is known,
 * converted to entities and matched against the wanted default. A default change runs through the
 * use case and, when refused or failed, queues a new fetch. The two asynchronous handlers share
 * the bloc's state with whatever runs while they are suspended, so the state is read again after a
 * wait.
 */
#include "bloc/user_phone_numbers_bloc.h"

#include "graphql/conversions/user_records.h"
#include "loggers/log_output.h"

#include <algorithm>

namespace bloc {

using Kind = UserPhoneNumbersState::Kind;

namespace {

void print(const QString& line) { loggers::printLine(line); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

std::vector<entities::PhoneNumber> toEntities(const std::vector<graphql::PhoneNumber>& list) {
  std::vector<entities::PhoneNumber> out;
  out.reserve(list.size());
  for (const auto& n : list) {
    entities::PhoneNumber e = conversions::phoneNumberFromGraphql(n);
    // Cleared on the converted copy only, so the schema records that are saved keep what they had.
    e.routingData.reset();  // the chooser never shows it
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// The kind decides which fields count. Two loading states with the same default are equal even if
// one lists 2 numbers and the other 5, while two loaded states with those lists differ.
bool operator==(const UserPhoneNumbersState& a, const UserPhoneNumbersState& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::UserPhoneNumbersInitial: return true;
    case Kind::UserPhoneNumbersLoading: return a.defaultPhoneNumber == b.defaultPhoneNumber;
    case Kind::UserPhoneNumbersError: return a.message == b.message;
    case Kind::UserPhoneNumbersLoaded:
    case Kind::DefaultPhoneNumberUpdated:
      return a.defaultPhoneNumber == b.defaultPhoneNumber && a.phoneNumbers == b.phoneNumbers;
  }
  return false;
}

QString kindName(UserPhoneNumbersState::Kind kind) {
  switch (kind) {
    case Kind::UserPhoneNumbersInitial: return QStringLiteral("UserPhoneNumbersInitial");
    case Kind::UserPhoneNumbersLoading: return QStringLiteral("UserPhoneNumbersLoading");
    case Kind::UserPhoneNumbersLoaded: return QStringLiteral("UserPhoneNumbersLoaded");
    case Kind::UserPhoneNumbersError: return QStringLiteral("UserPhoneNumbersError");
    case Kind::DefaultPhoneNumberUpdated: return QStringLiteral("DefaultPhoneNumberUpdated");
  }
  // Reached only by a value outside the enumerators; the result is then a null string.
  return {};
}

// The storage is held by reference and must outlive the bloc. The asynchronous handlers take their
// event by value so that it lives in the coroutine frame across suspension; the stored read
// finishes in one go and can take a reference.
UserPhoneNumbersBloc::UserPhoneNumbersBloc(app_storage::AppStorage& storage, std::shared_ptr<services::UserService> service)
    : Bloc(UserPhoneNumbersState{}),
      storage_(storage),
      service_(std::move(service)),
      updateUseCase_(std::make_shared<auth::UserRepositoryImpl>(app_storage::AppStorage::instance(),
                                                                std::make_shared<services::UserService>())) {
  on<FetchPhoneNumbersEvent>([this](FetchPhoneNumbersEvent e) { return onFetchPhoneNumbers(std::move(e)); });
  on<UpdateDefaultPhoneNumberEvent>(
      [this](UpdateDefaultPhoneNumberEvent e) { return onUpdateDefaultPhoneNumber(std::move(e)); });
  on<ReadUsersPhoneNumbersFromRealmEvent>(
      [this](const ReadUsersPhoneNumbersFromRealmEvent& e) { onReadPhoneNumbersFromRealm(e); });
}

void UserPhoneNumbersBloc::sortByName(std::vector<graphql::PhoneNumber>& list) {
  // Code-unit order; a number without a name goes before the one it meets.
  std::stable_sort(list.begin(), list.end(), [](const graphql::PhoneNumber& a, const graphql::PhoneNumber& b) {
    // Two absent names compare as equal, as a strict ordering requires, and the stable sort keeps
    // their incoming order. The names "anna", none, "Bob" end up as none, "Bob", "anna", because
    // 'B' (66) is below 'a' (97).
    if (!a.name) return bool(b.name);
    if (!b.name) return false;
    return QString::compare(*a.name, *b.name, Qt::CaseSensitive) < 0;
  });
}

// Falls back to the first entry when no default is given or none matches, so the result depends on
// the list being sorted beforehand. With numbers 100 and 200, a default of "200" picks the second
// and "300" picks the first. Only an empty list or an exception gives no choice.
std::optional<entities::PhoneNumber> UserPhoneNumbersBloc::chooseDefault(const std::vector<entities::PhoneNumber>& list,
                                                                         const std::optional<QString>& defaultNumber) {
  try {
    if (list.empty()) return std::nullopt;
    if (!defaultNumber) return list.front();
    for (const auto& n : list) {
      if (n.number == *defaultNumber) return n;
    }
    return list.front();
  } catch (const std::exception& e) {
    print(QStringLiteral("UserPhoneNumbersBloc: Error finding default number: ") + errorText(e));
    return std::nullopt;
  }
}

// Returns an empty list alike for no user ID, no stored record and a record with only inactive
// numbers; callers cannot tell these apart.
std::vector<graphql::PhoneNumber> UserPhoneNumbersBloc::readStored(const std::optional<QString>& userId) const {
  std::vector<graphql::PhoneNumber> out;
  if (!userId) return out;
  const std::optional<app_storage::RUserPhoneNumbers> stored = storage_.getUserPhoneNumbers(*userId);
  if (!stored) return out;
  for (const auto& n : stored->phoneNumbers()) {
    graphql::PhoneNumber p = n.toSchemaPhoneNumber();
    if (p.active) out.push_back(std::move(p));
  }
  print(QStringLiteral("UserPhoneNumbersBloc: Found %1 phone numbers in Realm").arg(out.size()));
  return out;
}

// Builds the whole record from the given list, with nothing merged in from an earlier one, so
// callers pass the complete list and do not call this with an empty one.
void UserPhoneNumbersBloc::store(const QString& userId, const std::vector<graphql::PhoneNumber>& list) {
  std::vector<app_storage::r_user_phone_numbers::RPhoneNumber> records;
  records.reserve(list.size());
  for (const auto& n : list) records.push_back(app_storage::r_user_phone_numbers::RPhoneNumber::fromGraphql(n));
  storage_.saveUserPhoneNumbers(app_storage::RUserPhoneNumbers(userId, records));
}

QCoro::Task<> UserPhoneNumbersBloc::onFetchPhoneNumbers(FetchPhoneNumbersEvent event) {
  auto alive = guard();
  try {
    if (state().kind == Kind::UserPhoneNumbersLoaded) {
      // The current list and default travel along, so the numbers stay available while the fetch
      // runs.
      emit(UserPhoneNumbersState::loading(state().phoneNumbers, state().defaultPhoneNumber));
    }
    add(ReadUsersPhoneNumbersFromRealmEvent{event.defaultPhoneNumber, event.userId});

    std::vector<graphql::PhoneNumber> list;
    try {
      // This copy of the shared pointer keeps the service alive while the request is suspended,
      // even if the bloc goes away meanwhile.
      auto service = service_;
      const std::optional<QString> defaultNumber = event.defaultPhoneNumber;
      list = co_await alive(service->fetchUserPhoneNumbers(defaultNumber));
      print(QStringLiteral("UserPhoneNumbersBloc: Fetched %1 phone numbers from server").arg(list.size()));
    } catch (const core::OwnerGone&) {
      throw;
    } catch (const std::exception& e) {
      print(QStringLiteral("UserPhoneNumbersBloc: Error fetching phone numbers from server: ") + errorText(e));
      print(QStringLiteral("UserPhoneNumbersBloc: Falling back to Realm data"));
      list = readStored(event.userId);
    }
    // Covers an empty server answer as well as an empty fallback. Leaving here skips the save, so
    // an empty answer does not overwrite the stored numbers.
    if (list.empty()) {
      emit(UserPhoneNumbersState::error(QStringLiteral("No phone numbers found")));
      co_return;
    }
    // Sorting comes before both saving and choosing, so the stored order matches the shown one and
    // the fallback default is the first by name.
    sortByName(list);
    if (event.userId) {
      store(*event.userId, list);
      print(QStringLiteral("UserPhoneNumbersBloc: Successfully saved phone numbers to Realm"));
    }
    std::vector<entities::PhoneNumber> entities = toEntities(list);
    // The choice is a copy, made before the list is moved into the state.
    std::optional<entities::PhoneNumber> chosen = chooseDefault(entities, event.defaultPhoneNumber);
    emit(UserPhoneNumbersState::loaded(std::move(entities), std::move(chosen)));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    emit(UserPhoneNumbersState::error(QStringLiteral("Failed to fetch phone numbers: ") + errorText(e)));
  }
}

void UserPhoneNumbersBloc::onReadPhoneNumbersFromRealm(const ReadUsersPhoneNumbersFromRealmEvent& event) {
  std::vector<graphql::PhoneNumber> list = readStored(event.userId);
  if (list.empty()) {
    emit(UserPhoneNumbersState::error(QStringLiteral("No phone numbers found")));
    return;
  }
  sortByName(list);
  if (event.userId) store(*event.userId, list);
  std::vector<entities::PhoneNumber> entities = toEntities(list);
  std::optional<entities::PhoneNumber> chosen = chooseDefault(entities, event.defaultPhoneNumber);
  emit(UserPhoneNumbersState::loaded(std::move(entities), std::move(chosen)));
}

QCoro::Task<> UserPhoneNumbersBloc::onUpdateDefaultPhoneNumber(UpdateDefaultPhoneNumberEvent event) {
  auto alive = guard();
  const entities::PhoneNumber chosen = event.phoneNumber;
  // Needed because the error state carries no numbers. Without a stored user both fields stay
  // empty: the stored read then finds nothing, and a fetched list is shown but not saved.
  const auto refetch = [this] {
    // The stored user's values, so the refetch shows the list again instead of an
    // empty read step.
    FetchPhoneNumbersEvent again;
    if (const auto stored = storage_.getUser()) {
      again.userId = stored->id();
      again.defaultPhoneNumber = stored->defaultOutboundCallerId();
    }
    add(again);
  };
  try {
    const Kind k = state().kind;
    // From the initial or error state there is no list to keep, so no loading state is emitted.
    if (k == Kind::UserPhoneNumbersLoaded || k == Kind::DefaultPhoneNumberUpdated || k == Kind::UserPhoneNumbersLoading) {
      emit(UserPhoneNumbersState::loading(state().phoneNumbers, chosen));
    }
    const bool accepted = co_await alive(updateUseCase_.execute(chosen));
    if (accepted) {
      // Read again after the wait, since the stored read or a fetch may have replaced the list. If
      // the state is now initial or error, an accepted change emits nothing.
      const Kind now = state().kind;
      const std::vector<entities::PhoneNumber> list = state().phoneNumbers;
      if (now == Kind::UserPhoneNumbersLoaded || now == Kind::DefaultPhoneNumberUpdated) {
        emit(UserPhoneNumbersState::loaded(list, chosen));
        emit(UserPhoneNumbersState::updated(list, chosen));
      } else if (now == Kind::UserPhoneNumbersLoading) {
        emit(UserPhoneNumbersState::loading(list, chosen));
        emit(UserPhoneNumbersState::updated(list, chosen));
      }
    } else {
      emit(UserPhoneNumbersState::error(QStringLiteral("Failed to update default phone number")));
      refetch();
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    emit(UserPhoneNumbersState::error(QStringLiteral("Error updating default phone number: ") + errorText(e)));
    refetch();
  }
}

}  // namespace bloc
