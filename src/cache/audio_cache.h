#pragma once
// The folder of downloaded media the audio player plays from: "audio_cache" under the
// application-support folder. A file is named by the SHA-256 of its URL without query
// and fragment (so a link signed anew still finds its file) and a cleaned extension,
// and looked up by that exact name.

#include <QCoro/QCoroTask>
#include <QString>
#include <QObject>
#include <QUrl>
#include <optional>

namespace audio_cache {

// The cache folder (not created).
QString folder();
// Points the cache elsewhere (tests); empty: back to the application-support folder.
void setFolderForTesting(const QString& path);

// The file name `url` is kept under: 64 hex digits and the URL path's extension
// (letters and digits only, at most 8, lower case), or "" without a path.
QString fileNameFor(const QUrl& url);
// The full path `url` would be stored at; "" for a URL without a path.
QString pathFor(const QUrl& url);
// The stored file of `url`, when there is one (a regular file, not a link).
std::optional<QString> lookUp(const QUrl& url);
// Downloads `url` (https only) into its file, streamed and renamed into place; answers
// its path; abandoned when `until` goes. Throws what downloads::downloadInto throws.
QCoro::Task<QString> store(QUrl url, const QObject* until = nullptr);
// Removes the file of `url`, or with no URL every file of the cache; false on a failure.
bool remove(const std::optional<QUrl>& url = std::nullopt);

}  // namespace audio_cache
