#pragma once
// The signed-in user as every feature sees it, with its numbers, picture, teams and
// SIP credentials.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/auth/user_settings.h"
#include "entities/product.h"

#include <QString>
#include <optional>
#include <tuple>
#include <vector>

namespace auth {

// One of the user's own numbers.
struct PhoneNumber {
  QString id;
  bool active = true;
  std::optional<QString> name;
  QString number;
  QString routingType;  // the routing type's name as the server spells it
  std::optional<QString> routingData;
  std::optional<QString> routingLocationName;
  core::DateTime createdAt;
  std::optional<core::DateTime> updatedAt;
  std::optional<QString> ownershipType;
  std::optional<QString> carrier;
  std::optional<bool> isSms;
  std::optional<QString> status;
  std::optional<QString> accountName;
  std::optional<QString> city;
  std::optional<QString> state;
  std::optional<QString> country;

  auto props() const {
    return std::tie(id, active, name, number, routingType, routingData, routingLocationName, createdAt, updatedAt,
                    ownershipType, carrier, isSms, status, accountName, city, state, country);
  }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const PhoneNumber& a, const PhoneNumber& b) { return a.props() == b.props(); }
};

struct Image {
  QString url;  // empty when the server gives none
  std::optional<QString> caption;

  auto props() const { return std::tie(url, caption); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const Image& a, const Image& b) { return a.props() == b.props(); }
};

struct Team {
  QString typename_;  // the server's type name, written as "__typename"
  QString id;
  QString name;

  auto props() const { return std::tie(typename_, id, name); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const Team& a, const Team& b) { return a.props() == b.props(); }
};

// One SIP credential set, for one device type.
struct Credentials {
  std::optional<QString> username;
  std::optional<QString> password;
  std::optional<QString> deviceType;  // lower case, for example "windows"
  std::optional<OptionalTexts> urls;

  auto props() const { return std::tie(username, password, deviceType, urls); }
  std::size_t hash() const;
  // Holds the password: for storage and the wire, never for a log line.
  Json toJson() const;
  friend bool operator==(const Credentials& a, const Credentials& b) { return a.props() == b.props(); }
};

struct SipCredentials {
  QString username;
  QString password;

  auto props() const { return std::tie(username, password); }
  std::size_t hash() const;
  // Holds the password: never for a log line.
  Json toJson() const;
  friend bool operator==(const SipCredentials& a, const SipCredentials& b) { return a.props() == b.props(); }
};

struct User {
  QString typename_;
  QString id;
  core::DateTime createdAt;
  std::optional<core::DateTime> updatedAt;
  QString firstName;
  QString lastName;
  QString email;
  QString role;  // "ADMIN", "SUPERVISOR", "AGENT" as the server spells it
  QString extension;
  std::optional<QString> companyName;
  std::optional<QString> jobTitle;
  std::optional<QString> department;
  std::optional<QString> timezone;
  std::optional<QString> emergencyAddress;
  std::optional<QString> emergencyPhoneNumber;
  std::optional<Image> image;
  std::optional<PhoneNumber> defaultPhoneNumber;
  std::optional<QString> defaultOutboundCallerId;  // assignable
  std::vector<PhoneNumber> phoneNumbers;
  std::optional<SipCredentials> sipCredentials;
  std::vector<Credentials> credentials;
  std::optional<UserSettings> userSettings;
  std::optional<QString> locationId;
  std::vector<Team> teams;
  std::optional<OptionalTexts> supervisedTeamIds;
  std::optional<UserPermissionVoicemail> voicemail;
  std::optional<QString> customerId;      // assignable; never written to JSON
  std::optional<QString> status;          // assignable; never written to JSON
  std::optional<QString> presenceStatus;  // assignable; never written to JSON
  std::optional<QString> productId;
  std::optional<QString> productName;
  std::optional<entities::Product> product;

  // The first and last name with one blank between, trimmed.
  QString fullName() const;

  // All 32 fields, productName before productId.
  auto props() const {
    return std::tie(typename_, id, createdAt, updatedAt, firstName, lastName, email, role, extension, companyName,
                    jobTitle, department, timezone, emergencyAddress, emergencyPhoneNumber, image, defaultPhoneNumber,
                    defaultOutboundCallerId, phoneNumbers, sipCredentials, credentials, userSettings, locationId, teams,
                    supervisedTeamIds, voicemail, customerId, status, presenceStatus, productName, productId, product);
  }
  std::size_t hash() const;
  // Holds the SIP passwords: never for a log line.
  Json toJson() const;
  friend bool operator==(const User& a, const User& b) { return a.props() == b.props(); }
};

}  // namespace auth
