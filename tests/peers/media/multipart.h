/*
 * Walks the body from one delimiter to the next and copies out the parts that are complete.
 * Without a boundary the list is empty; a body that is cut short gives the parts before the cut.
 */
#pragma once
// The parts of a multipart/form-data body, read as a server reads them: each part's field
// name, file name, content type and content. Shared by the media peer program and the
// tests' in-process peer.

#include <QByteArray>
#include <QList>

namespace kqpeer {

struct MultipartPart {
  QByteArray name, fileName, contentType, content;
};

inline QList<MultipartPart> readMultipart(const QByteArray& contentType, const QByteArray& body) {
  QList<MultipartPart> parts;
  const int b = contentType.indexOf("boundary=");
  if (b < 0) return parts;
  QByteArray boundary = contentType.mid(b + 9);
  // Drops both quotes: five characters "abc" become the three of abc.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  const QByteArray delimiter = "--" + boundary;
  qsizetype at = body.indexOf(delimiter);
  while (at >= 0) {
    at += delimiter.size();
    if (body.mid(at, 2) == "--") break;
    const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
    // The line break before a delimiter belongs to the delimiter, so it is kept out of the
    // content.
    const qsizetype next = headEnd < 0 ? -1 : body.indexOf("\r\n" + delimiter, headEnd);
    if (next < 0) break;
    MultipartPart part;
    for (const QByteArray& line : body.mid(at + 2, headEnd - at - 2).split('\n')) {
      const QByteArray l = line.trimmed();
      if (l.toLower().startsWith("content-type:")) part.contentType = l.mid(13).trimmed();
      if (!l.toLower().startsWith("content-disposition:")) continue;
      auto param = [&l](const QByteArray& key) {
        const qsizetype p = l.indexOf(key + "=\"");
        if (p < 0) return QByteArray();
        QByteArray v;
        for (qsizetype i = p + key.size() + 2; i < l.size() && l[i] != '"'; ++i) {
          // A backslash stands for the character after it, so an escaped quote does not end the
          // value.
          if (l[i] == '\\' && i + 1 < l.size()) ++i;
          v += l[i];
        }
        return v;
      };
      // The leading space or semicolon keeps this from matching inside filename=.
      part.name = param(" name");
      if (part.name.isEmpty()) part.name = param(";name");
      part.fileName = param("filename");
    }
    part.content = body.mid(headEnd + 4, next - headEnd - 4);
    parts << part;
    // `next` is at the line break before the delimiter, so this finds that same delimiter.
    at = body.indexOf(delimiter, next);
  }
  return parts;
}

}  // namespace kqpeer
