#pragma once
// The rules that turn the sound server's raw device lists into what a softphone user
// chooses from: virtual and loop-back endpoints out, repeats out, the computer's own
// speakers and microphone first (so the first entry is a sensible default), junk
// recognised when devices come and go, microphones paired with outputs by name, and a
// wait until the microphone list has settled after a hot-plug.
// All comparisons are on lower-cased text, plain substring or prefix tests.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// An output as the media player lists it: `name` is the identifier the player takes,
// `description` the label shown and stored. Equal when the names are equal.
struct AudioOutputDevice {
  QString name;
  QString description;
  bool operator==(const AudioOutputDevice& o) const { return name == o.name; }
};

// A microphone: equal when both id and label are equal.
struct AudioInputDevice {
  QString id;
  QString label;
  bool operator==(const AudioInputDevice&) const = default;
};

namespace device_filters {

const QStringList& systemOutputKeywords();
const QStringList& inputExcludeKeywords();
const QStringList& builtInMicKeywords();
const QStringList& preferredMicKeywords();

}  // namespace device_filters

QList<AudioOutputDevice> filterOutputDevices(const QList<AudioOutputDevice>& devices);
QList<AudioInputDevice> filterInputDevices(const QList<AudioInputDevice>& devices);

namespace device_filters {

// A device that appears or goes away without meaning anything to the user.
bool isJunkDevice(const AudioOutputDevice& device);
// A name and description that may stand for a real device.
bool isValidDevice(const QString& lowerName, const QString& description);
// A newly connected output the client may switch to.
bool isValidOutputDevice(const AudioOutputDevice& device);
bool listsEqualByName(const QList<AudioOutputDevice>& a, const QList<AudioOutputDevice>& b);
// Lower-cased, symbols dropped, and only the parenthesised parts when there are any.
QString extractExactDeviceName(const QString& label);
bool isMatchingDevice(const QString& inputLabel, const QString& outputDescription);

QString buildOutputDeviceListLog(const QString& title, const QList<AudioOutputDevice>& devices);
QString buildInputDeviceListLog(const QString& title, const QList<AudioInputDevice>& devices);

// Lists the microphones; a throw counts as an empty answer.
using InputLister = std::function<QCoro::Task<QList<AudioInputDevice>>()>;
inline constexpr int kSettleFirstWaitMs = 1200;
inline constexpr int kSettlePollMs = 150;
inline constexpr int kSettleMaxPolls = 40;
// Waits until the microphone list has settled (three equal answers in a row), or up
// to forty polls; the last non-empty answer, or empty. Timed on the time seam.
QCoro::Task<QList<AudioInputDevice>> waitForInputDevices(InputLister lister);

}  // namespace device_filters
