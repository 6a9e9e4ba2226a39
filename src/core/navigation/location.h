#pragma once
// A location of the main window: a path and its query, as the router keeps it.

#include <QList>
#include <QPair>
#include <QString>

namespace core::navigation {

struct Location {
  QString path;
  QList<QPair<QString, QString>> query;  // in the order the text had them

  // Reads "path?key=value&..." (percent-decoded); an empty path reads as "/".
  static Location parse(const QString& text);
  // The location the program opens first: "/" and "" become "/splash".
  static Location initial(const QString& platformRoute);

  QString toString() const;
  QString queryValue(const QString& key) const;  // empty when absent
  bool hasQuery(const QString& key) const;
  // A decimal query value; fallback when absent or not a number.
  int queryInt(const QString& key, int fallback) const;
  // The chain of locations a "go" shows: "/a/b/c" → "/a", "/a/b", "/a/b/c".
  QStringList chain() const;

  friend bool operator==(const Location&, const Location&) = default;
};

}  // namespace core::navigation
