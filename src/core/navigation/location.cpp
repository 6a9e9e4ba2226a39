/*
 * Turns a route's text into a path and an ordered list of query pairs, and back. parse brings the
 * path to one form, with a leading slash and no trailing one, and the comparison in initial
 * depends on that.
 */
#include "core/navigation/location.h"

#include <QUrl>
#include <QUrlQuery>

namespace core::navigation {

Location Location::parse(const QString& text) {
  Location l;
  // The split comes before decoding, so an encoded question mark stays in the path: "/a%3Fb?c=1"
  // gives "/a?b" and one pair.
  const qsizetype q = text.indexOf(u'?');
  QString path = q < 0 ? text : text.left(q);
  path = QUrl::fromPercentEncoding(path.toUtf8());
  if (path.isEmpty()) path = QStringLiteral("/");
  if (!path.startsWith(u'/')) path.prepend(u'/');
  // A trailing slash names the same page ("/calls/" is "/calls").
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  l.path = path;
  if (q >= 0) {
    QUrlQuery uq(text.mid(q + 1));
    for (const auto& [k, v] : uq.queryItems(QUrl::FullyDecoded)) l.query.append({k, v});
  }
  return l;
}

Location Location::initial(const QString& platformRoute) {
  Location l = parse(platformRoute);
  // After parse, "", "/" and "//" all arrive here as "/"; the query is kept.
  if (l.path == QStringLiteral("/")) l.path = QStringLiteral("/splash");
  return l;
}

QString Location::toString() const {
  if (query.isEmpty()) return path;
  QUrlQuery uq;
  for (const auto& [k, v] : query) uq.addQueryItem(k, v);
  return path + u'?' + uq.toString(QUrl::FullyEncoded);
}

QString Location::queryValue(const QString& key) const {
  // With a repeated key the first pair wins.
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return {};
}

bool Location::hasQuery(const QString& key) const {
  for (const auto& kv : query)
    if (kv.first == key) return true;
  return false;
}

int Location::queryInt(const QString& key, int fallback) const {
  if (!hasQuery(key)) return fallback;
  bool ok = false;
  const int v = queryValue(key).toInt(&ok, 10);
  return ok ? v : fallback;
}

QStringList Location::chain() const {
  QStringList out;
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QString acc;
  for (const QString& p : parts) {
    acc += u'/' + p;
    out << acc;
  }
  if (out.isEmpty()) out << QStringLiteral("/");
  return out;
}

}  // namespace core::navigation
