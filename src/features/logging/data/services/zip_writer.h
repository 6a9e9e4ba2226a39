#pragma once
// Writes zip archives of log files. Each entry is named after its file's base name,
// carries the file's modification time, and holds the file's length as of its adding
// (the loggers keep appending); the bytes are streamed from the file when the archive
// is committed, never loaded whole. The archive appears only when complete: a failure
// leaves no partial file, and an existing archive of that name is replaced. The archive
// is owner-only (0600), as the logs are; a file that is a link or no regular file is
// not added (the write fails).

#include <QString>
#include <QStringList>
#include <functional>

namespace logging {

// True when written; otherwise *error says why. An empty list writes nothing and fails.
bool writeZip(const QString& zipPath, const QStringList& files, QString* error,
              const std::function<void(const QString&)>& onAdding = {});

}  // namespace logging
