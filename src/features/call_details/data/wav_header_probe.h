#pragma once
// The length of a WAV recording from its first bytes, without downloading the audio:
// one GET for "bytes=0-63" that reads no more than 64 bytes whatever the server sends,
// then the RIFF (little-endian) or RIFX (big-endian) chunks walked for "fmt " and
// "data". Any failure is written out and reads as 0 seconds.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace call_details {

inline constexpr qint64 kWavProbeBytes = 64;
inline constexpr std::chrono::milliseconds kWavProbeTimeout{10000};

// Seconds of audio the header announces; 0 when it cannot tell. A data size of 0 or
// 0xFFFFFFFF (a header written before the length was known) is taken from the file's
// total length when the server gave one (Content-Range), else it reads as 0.
double wavSecondsFromHeader(const QByteArray& head, std::optional<qint64> totalLength);

// The total length of "bytes 0-63/12345"; none for "*" or an unreadable header.
std::optional<qint64> contentRangeTotal(const QByteArray& header);

QCoro::Task<double> probeWavDuration(QNetworkAccessManager& network, QString url);

}  // namespace call_details
