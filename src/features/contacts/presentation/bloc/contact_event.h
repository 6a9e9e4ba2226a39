#pragma once
// The events of the contact list's state holder.

#include <QString>
#include <QStringList>
#include <vector>

#include "entities/contact.h"
#include "entities/team.h"

namespace contacts {

struct ClearCacheAndLoadEvent {
  friend bool operator==(const ClearCacheAndLoadEvent&, const ClearCacheAndLoadEvent&) = default;
};
struct StartSyncEvent {
  friend bool operator==(const StartSyncEvent&, const StartSyncEvent&) = default;
};
struct LoadEvent {
  friend bool operator==(const LoadEvent&, const LoadEvent&) = default;
};
struct ResetLoaderEvent {
  friend bool operator==(const ResetLoaderEvent&, const ResetLoaderEvent&) = default;
};
struct SearchEvent {
  QString query;
  friend bool operator==(const SearchEvent&, const SearchEvent&) = default;
};
struct SearchCancelEvent {
  friend bool operator==(const SearchCancelEvent&, const SearchCancelEvent&) = default;
};
struct DeleteContactEvent {
  entities::Contact contact;
  friend bool operator==(const DeleteContactEvent&, const DeleteContactEvent&) = default;
};
struct LoadMoreEvent {
  friend bool operator==(const LoadMoreEvent&, const LoadMoreEvent&) = default;
};
struct PeriodicFetchEvent {
  friend bool operator==(const PeriodicFetchEvent&, const PeriodicFetchEvent&) = default;
};
// The filter panel's choice: contact types ("Private", "Shared", "CRM"), CRM entity
// names, and the creators (a team record stands for a user: id and name).
struct UpdateContactFilters {
  QStringList types;
  QStringList entities;
  std::vector<Team> users;
  friend bool operator==(const UpdateContactFilters&, const UpdateContactFilters&) = default;
};

}  // namespace contacts
