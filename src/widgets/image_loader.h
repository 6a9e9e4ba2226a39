#pragma once
// Loads pictures for AppImage: local files and http(s) addresses only, decoded by
// QImageReader under an allocation limit, with a time limit and a size cap on
// downloads. Decoding runs off the UI thread. Any failure gives no image.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

class QNetworkAccessManager;

class ImageLoader {
 public:
  static constexpr qint64 kMaxDownloadBytes = 10 * 1024 * 1024;
  static constexpr int kAllocationLimitMb = 128;

  // A picture already loaded for this address (then it shows without fading).
  static std::optional<QImage> cached(const QString& url);
  // The decoded picture of a local file path: a regular, readable file only.
  static QCoro::Task<std::optional<QImage>> loadFile(QString path);
  // The decoded picture at an http(s) address; other schemes give none at once.
  static QCoro::Task<std::optional<QImage>> loadNetwork(QString url);
  // Decodes bytes with the allocation limit in force.
  static std::optional<QImage> decode(const QByteArray& bytes);
  static void clearCache();
  // The time limit of one download (the time seam's milliseconds).
  static void setTimeoutMs(int ms);
  static int timeoutMs();

 private:
  static QNetworkAccessManager& network();
};
