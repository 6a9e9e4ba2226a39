#pragma once
// The value of a From, To, Contact, Route, Record-Route or Refer-To header: a URI
// with an optional display name and the header's own parameters.

#include "sip/ordered_map.h"
#include "sip/uri.h"

#include <QString>

#include <optional>

namespace sip {

class NameAddrHeader {
 public:
  // Throws TypeError when the URI is absent, or when the display name holds CR,
  // LF or NUL (it is printed into a header line).
  NameAddrHeader(const std::optional<URI>& uri, const std::optional<QString>& displayName = std::nullopt,
                 const ParamMap& params = {});
  // A received value: its display name may hold any character a quoted-pair
  // carries (NUL too); the refusal of control characters is for text we make.
  // Throws TypeError when the URI is absent.
  static NameAddrHeader received(const std::optional<URI>& uri, const std::optional<QString>& displayName,
                                 const ParamMap& params);

  const URI& uri() const { return uri_; }
  URI& uri() { return uri_; }
  const std::optional<QString>& displayName() const { return display_name_; }
  void setDisplayName(const std::optional<QString>& name);

  void setParam(const std::optional<QString>& name, const std::optional<QString>& value = std::nullopt);
  std::optional<QString> getParam(const QString& name) const;
  bool hasParam(const QString& name) const;
  void deleteParam(const QString& name);
  // A parameter a scanner has read and checked: the name lower-case, neither
  // holding CR, LF or NUL. Skips the checks setParam repeats.
  void setCheckedParam(const QString& lowerName, std::optional<QString> value) {
    params_.set(lowerName, std::move(value));
  }
  const ParamMap& params() const { return params_; }
  void clearParams() { params_.clear(); }

  NameAddrHeader clone() const { return *this; }
  QString toString() const;

  bool operator==(const NameAddrHeader&) const = default;

 private:
  URI uri_;
  ParamMap params_;
  std::optional<QString> display_name_;
};

// The user agent's own contact, printed into the Contact header of its requests.
class Contact {
 public:
  // Host of the anonymous contact URI: the reserved anonymous domain.
  static QString anonymousHost();

  std::optional<QString> pub_gruu;
  std::optional<QString> temp_gruu;
  bool anonymous = false;
  bool outbound = false;
  std::optional<URI> uri;

  QString toString() const;
};

}  // namespace sip
