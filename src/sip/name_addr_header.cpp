#include "sip/name_addr_header.h"

#include "sip/exceptions.h"
#include "sip/utils.h"

namespace sip {

namespace {
const URI& requireUri(const std::optional<URI>& uri) {
  if (!uri) throw TypeError(QStringLiteral("missing or invalid \"uri\" = null parameter"));
  return *uri;
}
}  // namespace

NameAddrHeader::NameAddrHeader(const std::optional<URI>& uri, const std::optional<QString>& displayName,
                               const ParamMap& params)
    : uri_(requireUri(uri)) {
  setDisplayName(displayName);
  for (const auto& [name, value] : params) setParam(name, value);
}

NameAddrHeader NameAddrHeader::received(const std::optional<URI>& uri, const std::optional<QString>& displayName,
                                        const ParamMap& params) {
  NameAddrHeader h(uri);
  h.display_name_ = displayName;
  // Parameter values as received: a quoted one may hold a quoted-pair of any
  // character the grammar reads (NUL too), and is written back as it came.
  for (const auto& [name, value] : params) h.params_.set(name.toLower(), value);
  return h;
}

void NameAddrHeader::setDisplayName(const std::optional<QString>& name) {
  if (name) utils::requireSafeHeaderText(*name);
  display_name_ = name;
}

void NameAddrHeader::setParam(const std::optional<QString>& name, const std::optional<QString>& value) {
  if (!name) return;
  utils::requireSafeHeaderText(*name);
  if (value) utils::requireSafeHeaderText(*value);
  params_.set(name->toLower(), value);
}

std::optional<QString> NameAddrHeader::getParam(const QString& name) const {
  const auto* v = params_.find(name.toLower());
  return v ? *v : std::nullopt;
}

bool NameAddrHeader::hasParam(const QString& name) const { return params_.contains(name.toLower()); }

void NameAddrHeader::deleteParam(const QString& name) { params_.remove(name.toLower()); }

QString NameAddrHeader::toString() const {
  QString s;
  if (display_name_ && !display_name_->isEmpty()) {
    // Written as a quoted string: '"' and '\' and the control characters a
    // received name may hold go out as quoted-pairs; CR and LF, which no
    // quoted-pair carries, are left out, so the name never ends the line.
    s += QLatin1Char('"');
    for (const QChar c : *display_name_) {
      const char16_t u = c.unicode();
      if (u == u'\r' || u == u'\n') continue;
      if (u == u'\\' || u == u'"' || (u < 0x20 && u != u'\t') || u == 0x7F) s += QLatin1Char('\\');
      s += c;
    }
    s += QStringLiteral("\" ");
  }
  s += QLatin1Char('<') + uri_.toString() + QLatin1Char('>');
  for (const auto& [name, value] : params_) {
    s += QLatin1Char(';') + name;
    if (value) s += QLatin1Char('=') + *value;
  }
  return s;
}

QString Contact::anonymousHost() { return QStringLiteral("anonymous.invalid"); }

QString Contact::toString() const {
  QString s = QStringLiteral("<");
  const std::optional<QString>& gruu = anonymous ? temp_gruu : pub_gruu;
  if (gruu) {
    s += *gruu;
  } else if (anonymous) {
    URI anon(QStringLiteral("sip"), QStringLiteral("anonymous"), anonymousHost());
    anon.setParam(QStringLiteral("transport"), QStringLiteral("ws"));
    s += anon.toString();
  } else if (uri) {
    s += uri->toString();
  }
  if (outbound && !gruu) s += QStringLiteral(";ob");
  s += QLatin1Char('>');
  return s;
}

}  // namespace sip
