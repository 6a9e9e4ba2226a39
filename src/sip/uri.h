#pragma once
// A SIP or SIPS URI with its parameters and headers, as the stack holds and
// prints it. Copies are independent (the maps are values), so clone() is a copy.

#include "sip/ordered_map.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sip {

class URI {
 public:
  // Throws TypeError "missing or invalid \"host\" parameter" without a host. A
  // missing scheme becomes "sip"; the host is lower-cased.
  URI(const std::optional<QString>& scheme, const std::optional<QString>& user,
      const std::optional<QString>& host, std::optional<qint64> port = std::nullopt,
      const ParamMap& params = {}, const HeaderMap& headers = {});

  // Parses a SIP or SIPS URI; absent when the text is none.
  static std::optional<URI> parse(const QString& text);
  // Any other absolute URI (http:, isbn:, mailto:, ...) as received in a To,
  // From or Contact: its scheme and the text after the colon, kept as written;
  // no host, user or parameters are made up for it.
  static URI absolute(const QString& scheme, const QString& rest);
  // The text after "scheme:" of an absolute URI; absent for a SIP or SIPS URI.
  const std::optional<QString>& opaque() const { return opaque_; }

  const QString& scheme() const { return scheme_; }
  void setScheme(const QString& scheme) { scheme_ = scheme.toLower(); }
  const QString& host() const { return host_; }
  void setHost(const QString& host) { host_ = host.toLower(); }

  std::optional<QString> user;
  // As received, escapes kept (printed back as it came).
  std::optional<QString> password;
  std::optional<qint64> port;

  // Names are lower-cased. Names or values holding CR, LF or NUL are refused with
  // TypeError: they would end the header line the URI is printed into.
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

  // Names are filed under their canonical header form (see utils::headerize).
  void setHeader(const QString& name, const QStringList& values);
  void setHeader(const QString& name, const QString& value) { setHeader(name, QStringList{value}); }
  std::optional<QStringList> getHeader(const QString& name) const;
  bool hasHeader(const QString& name) const;
  void deleteHeader(const QString& name);
  const HeaderMap& headers() const { return headers_; }
  void clearHeaders() { headers_.clear(); }

  URI clone() const { return *this; }
  QString toAor() const;
  QString toString() const;

  bool operator==(const URI&) const = default;

 private:
  URI() = default;
  QString scheme_;
  QString host_;
  std::optional<QString> opaque_;
  ParamMap params_;
  HeaderMap headers_;
};

}  // namespace sip
