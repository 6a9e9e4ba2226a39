#pragma once
// The pages of service-kept contacts behind the add-to-existing sheet: the first page
// on opening, a fresh first page for every search, the next page on load-more, 50 at a
// time through the non-CRM fetch chain. Who may be seen: an administrator all the
// service-kept contacts of the teams they supervise and everyone's; anyone else their
// own. A page answered for an older search than the latest is dropped, since a search
// and a load-more can overlap.

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/bloc/bloc.h"
#include "entities/contact.h"
#include "features/contacts/data/non_crm_contact_repository.h"

namespace non_crm_contact {

struct NonCRMContactLoading {};
struct NonCRMContactSearchEvent {
  QString searchText;
};
struct NonCRMContactLoadMore {
  QString searchText;
};

struct NonCrmContactState {
  enum class Kind { NonCrmContactInitial, NonCRMContactLoadingState, NonCRMContactLoadedState };
  Kind kind = Kind::NonCrmContactInitial;
  std::vector<entities::Contact> contacts;
  qint64 loadedAt = 0;  // microseconds of the local clock; every answer is a new state

  bool is(Kind k) const { return kind == k; }
  bool operator==(const NonCrmContactState&) const = default;
};

// The signed-in user as the sheet's fetch needs them.
struct NonCrmViewer {
  QString userId;
  QStringList supervisedTeamIds;
  bool isAdmin = false;
};

class NonCrmContactBloc : public core::bloc::Bloc<NonCrmContactState> {
 public:
  // `viewer` reads the stored user afresh for every fetch.
  explicit NonCrmContactBloc(std::function<NonCrmViewer()> viewer,
                             std::shared_ptr<NonCrmContactFetchUseCase> useCase = nullptr);

  const std::vector<entities::Contact>& contacts() const { return contacts_; }
  qint64 offset() const { return offset_; }

 private:
  QCoro::Task<> firstPage(QString searchText);
  QCoro::Task<> nextPage(QString searchText);
  QCoro::Task<std::vector<entities::Contact>> fetch(QString searchText, qint64 offset);
  void emitLoaded();

  std::function<NonCrmViewer()> viewer_;
  std::shared_ptr<NonCrmContactFetchUseCase> useCase_;
  std::vector<entities::Contact> contacts_;
  qint64 offset_ = 0;
  quint64 generation_ = 0;  // one per first page asked for
};

}  // namespace non_crm_contact
