#pragma once
// After a contact was saved in its form: the stored record is replaced by the back
// end's copy, so the list read from the contacts file shows the edit.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "entities/contact.h"

namespace app_storage {
class AppStorage;
}

namespace contacts {

using ContactFetch = std::function<QCoro::Task<std::optional<entities::Contact>>(QString id)>;

// Fetches the contact and stores it; true when it was found and stored. A failed or
// empty fetch leaves the file as it was. Without a fetch, ContactService's.
QCoro::Task<bool> refetchAndStoreContact(QString id, app_storage::AppStorage& storage, ContactFetch fetch = {});

}  // namespace contacts
