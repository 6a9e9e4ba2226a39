#pragma once
// What the program and the web view's process say to each other: one JSON object per
// line (JSON text holds no raw line break). The program sends "op" messages (userAgent,
// load, back, stop, clearCookies, block, script, embed, size); the process answers with
// "ev" messages (ready, url, failed, script).

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

namespace web_view::channel {

inline QByteArray encode(const QJsonObject& message) {
  return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// Collects what arrives into whole lines; a line that is no JSON object is dropped.
class LineReader {
 public:
  std::vector<QJsonObject> feed(const QByteArray& bytes) {
    pending_ += bytes;
    std::vector<QJsonObject> out;
    qsizetype nl;
    while ((nl = pending_.indexOf('\n')) >= 0) {
      const QJsonDocument doc = QJsonDocument::fromJson(pending_.left(nl));
      pending_.remove(0, nl + 1);
      if (doc.isObject()) out.push_back(doc.object());
    }
    return out;
  }

 private:
  QByteArray pending_;
};

}  // namespace web_view::channel
