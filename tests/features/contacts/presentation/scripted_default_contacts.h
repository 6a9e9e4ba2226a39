#pragma once
// A default-contact service that answers as the test scripts it, for the panel's
// screens: the number's contacts, the answer to a choice, and a lookup that waits until
// released (the loading state).

#include <QCoro/QCoroTask>

#include "core/time/clock.h"
#include "services/default_contact_service.h"

namespace contacts::testing {

inline graphql::Contact row(const char* id, const char* first, const char* last, const char* entity,
                            std::optional<QString> company, bool isDefault) {
  Json j = {{"__typename", "Contact"}, {"id", id},        {"firstName", first},       {"lastName", last},
            {"entity", entity},        {"phoneNumbers", Json::array({"+15550177"})}, {"emails", Json::array()},
            {"defaultContact", isDefault}, {"updatedAt", "2024-05-06T07:08:09.000Z"}};
  if (company) j["companyName"] = company->toStdString();
  return graphql::Contact::fromJson(j);
}

class ScriptedDefaultContacts : public services::DefaultContactService {
 public:
  QCoro::Task<std::vector<graphql::Contact>> getContactsByPhoneNumber(QString number, graphql::FetchPolicy) override {
    asked << number;
    if (wait.count() > 0) co_await core::time::sleep(wait);
    co_return contacts;
  }
  QCoro::Task<bool> setDefaultContact(QString contactId, QString number) override {
    chosen << contactId + u' ' + number;
    for (auto& c : contacts) c.defaultContact = c.id == contactId;
    co_return accept;
  }

  std::vector<graphql::Contact> contacts;
  bool accept = true;
  core::time::Millis wait{0};
  QStringList asked, chosen;
};

}  // namespace contacts::testing
