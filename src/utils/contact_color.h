#pragma once

#include <QString>
#include <QtGlobal>

namespace utils {

// The colour of a contact's person icon, by the CRM that holds it and its
// entity type there. Colours are 32-bit ARGB values.
class ContactColor {
 public:
  ContactColor() = delete;

  static constexpr quint32 kNeutral = 0xFF60627B;

  static quint32 getContactColor(const QString& deepLinkUrl, const QString& entityType);

  // The colour as the participant data and the browser extension carry it:
  // lower-case hexadecimal, at least six digits ("ff14be8f").
  static QString toHexText(quint32 argb);
};

}  // namespace utils
