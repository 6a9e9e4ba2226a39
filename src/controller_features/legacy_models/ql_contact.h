#pragma once
// A contact as the SMS screens use it, one phone object of a contact reply, and one
// recipient chip.

#include "controller_features/legacy_models/enums.h"
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace legacy_models {

struct QlPhone {
  QString id;
  QString location;
  qint64 code = 0;
  QString state;
  QString exterNumber;
  QString assignedPhoneNumber;
  QlPhone fromJSON(const Json* map) const;
  QString toString() const;
  bool operator==(const QlPhone&) const = default;
};

struct QlContact {
  QString id;
  QString firstName;
  QString lastName;
  QString companyName;
  QString ext;
  QString role;
  QStringList numbers;
  QStringList teamsNames;
  QString callerId;  // always empty
  QStringList emails;
  QString deeplinkUrl;
  QString entityName;
  QString entityColor;
  QString department;
  bool isDeleted = false;
  QString defaultSetByFullName;
  QString type;
  eContactType contactType = eContactType::eContact;
  bool defaultContact = false;

  // Fails (std::invalid_argument "Contact parser input is NULL!") without a map.
  QlContact fromJSON(const Json* map) const;
  Json toJSON() const;
  QString initials() const;
  bool operator==(const QlContact&) const = default;
};

struct InputChipModel {
  std::optional<QString> id;  // none for a typed number
  QString title;
  QString subtitle;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  QStringList extraFields;
  Json toJson() const;
  bool operator==(const InputChipModel&) const = default;
};

}  // namespace legacy_models
