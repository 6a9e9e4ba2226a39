#pragma once
// A greeting file read whole and Base64-encoded on a worker thread, so a large file
// never holds the UI loop; the result comes back on the caller's event loop.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace voicemail_greeting {

// The file's bytes in Base64, or none when it cannot be read (a folder, no access).
QCoro::Task<std::optional<QString>> readFileBase64(QString path);
// The same work on the calling thread (what the worker runs).
std::optional<QString> readFileBase64Now(const QString& path);

}  // namespace voicemail_greeting
