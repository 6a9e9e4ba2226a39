#pragma once
// Saving a recording from the back end into a folder of the user's: https only, the
// body streamed to a temporary file beside the target and renamed into place, so a
// failure leaves neither a partial file nor a changed earlier one.

#include <QCoro/QCoroTask>
#include <QString>
#include <QObject>
#include <QUrl>

#include <stdexcept>

namespace downloads {

// The status of an answer other than 200; the text is what the state holders show.
class DownloadFailed : public std::runtime_error {
 public:
  DownloadFailed(const std::string& what, int status) : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline constexpr int kMaxNameLength = 100;
// The largest file a download keeps: hours of any call recording, and a bound on what a
// server that never ends its answer can write to the user's disk.
inline constexpr qint64 kMaxDownloadBytes = 256LL * 1024 * 1024;

// `name` as a plain file name inside a folder: folder separators, colons, wildcards and
// control characters become "_", leading dots go, it is cut to 100 characters (keeping
// an extension of up to 10 characters) and an empty result becomes `fallback`.
QString safeFileName(const QString& name, const QString& fallback);

// Why `url` may not be fetched: empty for an https URL with a host, a message otherwise.
QString refusalOf(const QUrl& url);

// Fetches `url` into `folder`/`fileName` (made safe with the fallback "voicemail"),
// creating the folder. A link already at that name is replaced, never followed. Answers
// the saved file's absolute path; throws DownloadFailed ("Failed to download file",
// with the status) on an answer other than 200, std::runtime_error on anything else (an
// answer larger than kMaxDownloadBytes among them: stopped there, nothing kept).
// With `until`, the request is abandoned when that object goes (nothing is saved): a
// server that stalls would otherwise keep it open for as long as it likes.
QCoro::Task<QString> downloadInto(QUrl url, QString folder, QString fileName, const QObject* until = nullptr);

}  // namespace downloads
