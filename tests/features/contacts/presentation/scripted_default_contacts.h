#pragma once
// A default-contact service that answers as the test scripts it, for the panel's
// screens: the number's contacts, the answer to a choice, and a lookup that waits until
// released (the loading state).

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "features/contacts/presentation/widgets/default_contact_panel.h"
#include "loggers/my_log_printer.h"
#include "services/default_contact_service.h"
#include "temp_home.h"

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
    co_return std::vector<graphql::Contact>(contacts);  // a copy: QCoro moves a named lvalue out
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

// What the panel's tests share: a home for the log, the virtual clock, the scripted
// service and a panel over it.
class DefaultContactPanelFixture : public ::testing::Test {
 protected:
  void makePanel(const QString& number, std::optional<QString> cdr, std::function<void()> dismiss,
                 std::function<QCoro::Task<bool>(QString callId, QString contactId)> saveMapping = {}) {
    DefaultContactPorts ports;
    ports.service = service;
    ports.saveContactMapping = std::move(saveMapping);
    panel = std::make_unique<DefaultContactPanel>(number, std::move(cdr),
                                                  std::make_unique<DefaultContactBloc>(std::move(ports)), std::move(dismiss));
    panel->resize(400, 420);
  }

  kqtest::TempHome home;
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  core::time::VirtualClock clock{1'750'000'000'000'000LL};
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<ScriptedDefaultContacts> service = std::make_shared<ScriptedDefaultContacts>();
  std::unique_ptr<DefaultContactPanel> panel;
};

}  // namespace contacts::testing
