/*
 * Filters, orders and compares audio devices by keyword tests on their labels. Both list filters
 * first drop excluded and repeated entries, then split the rest into built-in and other devices
 * and move a preferred one to the front; without a built-in match the remaining entries keep their
 * incoming order. Pairing a microphone with an output first cuts both labels down to comparable
 * words. The settling wait polls a lister supplied by the caller until its answers stop changing.
 */
#include "extensions/device_filters_utils.h"

#include "core/time/clock.h"
#include "loggers/app_logger.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <exception>

namespace device_filters {

const QStringList& systemOutputKeywords() {
  static const QStringList k = {
      "realtek(r)", "speakers (realtek", "speakers (intel", "speakers (conexant", "speakers (synaptics",
      "speakers (cirrus logic", "speakers (idt", "speakers (tempo", "speakers (ess", "speakers (nvidia",
      "speakers (waves", "speakers (maxxaudio)", "realtek high definition audio", "conexant isst audio",
      "synaptics audio", "cirrus logic audio", "idt audio", "tempo audio", "ess audio", "waves audio",
      "maxxaudio audio", "speakers (usb advanced audio device)", "surface omnisonic speakers"};
  return k;
}

const QStringList& inputExcludeKeywords() {
  static const QStringList k = {"zoom",     "teams",   "default",  "auto",    "autoselect", "cadefault",
                                "iphone",   "virtual", "loopback", "monitor", "stereo mix", "krisp"};
  return k;
}

const QStringList& builtInMicKeywords() {
  static const QStringList k = {
      "built-in mic", "built-in microphone", "integrated mic", "integrated microphone", "internal mic",
      "internal microphone", "microphone array", "system mic", "realtek", "realtek high definition audio",
      "high definition audio", "smart sound technology", "microphone (realtek", "microphone (intel",
      "microphone (conexant", "microphone (synaptics", "microphone (cirrus logic", "microphone (idt",
      "microphone (tempo", "microphone (ess", "microphone (nvidia", "microphone (waves", "microphone (maxxaudio)",
      "conexant isst audio", "synaptics audio", "cirrus logic audio", "idt audio", "tempo audio", "ess audio",
      "waves audio", "maxxaudio audio", "microphone (usb advanced audio device)", "surface stereo microphones"};
  return k;
}

// The order is a ranking: filterInputDevices tries the keywords from first to last and stops at
// the first one that some device matches.
const QStringList& preferredMicKeywords() {
  static const QStringList k = {"microphone array",
                                "microphone (realtek",
                                "realtek",
                                "smart sound technology",
                                "high definition audio",
                                "array mic",
                                "microphone (usb advanced audio device)",
                                "surface stereo microphones"};
  return k;
}

namespace {

// The callers lower-case the text but not the keywords, so a keyword with a capital letter would
// never match.
bool containsAny(const QString& lower, const QStringList& keywords) {
  for (const QString& k : keywords)
    if (lower.contains(k)) return true;
  return false;
}

}  // namespace

}  // namespace device_filters

using namespace device_filters;

QList<AudioOutputDevice> filterOutputDevices(const QList<AudioOutputDevice>& devices) {
  static const QStringList dropped = {"zoom", "teams", "autoselect", "default", "krisp"};
  static const QStringList playback = {"speakers", "headphones", "output", "playback"};
  QList<AudioOutputDevice> kept;
  QSet<QString> names;
  for (const AudioOutputDevice& d : devices) {
    const QString lower = d.description.toLower();
    if (containsAny(lower, dropped)) continue;
    // A label that mentions "mic" goes unless it also names a playback side: "Headset Microphone"
    // is dropped, "Speakers (USB Mic)" stays.
    if (lower.contains(QStringLiteral("mic")) && !containsAny(lower, playback)) continue;
    // Repeats are judged by the player's identifier, so two outputs with the same description but
    // different names both stay.
    if (names.contains(d.name)) continue;
    names.insert(d.name);
    kept << d;
  }
  QList<AudioOutputDevice> builtIn, others;
  for (const AudioOutputDevice& d : kept)
    (containsAny(d.description.toLower(), systemOutputKeywords()) ? builtIn : others) << d;
  if (builtIn.isEmpty()) return kept;
  // Gives an index into builtIn, or -1 when nothing fits, so the fallbacks below run only while no
  // earlier, narrower rule has found a device.
  const auto firstWhere = [&builtIn](auto pred) -> int {
    for (int i = 0; i < builtIn.size(); ++i)
      if (pred(builtIn[i].description.toLower())) return i;
    return -1;
  };
  int preferred = firstWhere([](const QString& l) { return l.startsWith(QStringLiteral("speakers (realtek(r) audio")); });
  if (preferred < 0)
    preferred = firstWhere([](const QString& l) {
      return l.startsWith(QStringLiteral("speakers (usb advanced audio device)")) ||
             l.startsWith(QStringLiteral("surface omnisonic speakers"));
    });
  if (preferred < 0) preferred = firstWhere([](const QString& l) { return l.startsWith(QStringLiteral("speakers")); });
  if (preferred < 0) preferred = firstWhere([](const QString& l) { return l.contains(QStringLiteral("realtek(r) audio")); });
  QList<AudioOutputDevice> out;
  if (preferred >= 0) out << builtIn[preferred];
  // The other built-in devices keep their order: [A, B, C] with B preferred becomes [B, A, C],
  // followed by the rest.
  for (int i = 0; i < builtIn.size(); ++i)
    if (i != preferred) out << builtIn[i];
  out << others;
  return out;
}

QList<AudioInputDevice> filterInputDevices(const QList<AudioInputDevice>& devices) {
  if (devices.isEmpty()) return {};
  QList<AudioInputDevice> kept;
  QSet<QString> labels;
  for (const AudioInputDevice& d : devices) {
    const QString lower = d.label.trimmed().toLower();
    if (containsAny(lower, inputExcludeKeywords())) continue;
    // The trimmed, lower-cased label is the key, so " USB Audio" and "usb audio" are one device
    // and the first keeps its place and id. Entries with an empty label also shrink to one.
    if (labels.contains(lower)) continue;
    labels.insert(lower);
    kept << d;
  }
  QList<AudioInputDevice> builtIn, others;
  for (const AudioInputDevice& d : kept) (containsAny(d.label.toLower(), builtInMicKeywords()) ? builtIn : others) << d;
  if (builtIn.isEmpty()) return kept;
  QList<AudioInputDevice> out = builtIn + others;
  // Keywords form the outer loop, so their rank beats the position in the list: with "Microphone
  // (Realtek)" at 0 and "Microphone Array" at 1, the keyword "microphone array" is tried first and
  // brings index 1 to the front. The search covers the other devices too, after the built-in ones.
  for (const QString& keyword : preferredMicKeywords()) {
    for (int i = 0; i < out.size(); ++i) {
      if (!out[i].label.toLower().contains(keyword)) continue;
      // move() shifts the entries before it by one, which keeps their relative order; a swap would
      // not.
      if (i > 0) out.move(i, 0);
      return out;
    }
  }
  return out;
}

namespace device_filters {

bool isJunkDevice(const AudioOutputDevice& device) {
  const QString name = device.name.toLower();
  if (name == u"auto" || name == u"openal" || name == u"teams" || name == u"krisp") return true;
  const QString d = device.description.toLower();
  if (d.contains(u"autoselect") || d.contains(u"teams") || d.contains(u"krisp")) return true;
  // "Default" alone is junk, while a description containing "default device" passes this test.
  if (d.contains(u"default") && !d.contains(u"default device")) return true;
  return d.contains(u"openal");
}

// The name is compared whole and as given, so the caller must have lower-cased it; the description
// is lowered here and searched for parts.
bool isValidDevice(const QString& lowerName, const QString& description) {
  if (lowerName == u"auto" || lowerName == u"openal" || lowerName == u"autoselect" || lowerName == u"default")
    return false;
  if (description.isEmpty()) return false;
  static const QStringList bad = {"cadefault", "teams", "zoom", "iphone", "openal", "default"};
  return !containsAny(description.toLower(), bad);
}

bool isValidOutputDevice(const AudioOutputDevice& device) {
  const QString name = device.name.toLower();
  // Stricter than isValidDevice, which refuses only a name equal to "default": here
  // "my-default-sink" is refused as well.
  if (name.contains(u"default") || name.contains(u"system") || name.contains(u"virtual")) return false;
  return isValidDevice(name, device.description);
}

bool listsEqualByName(const QList<AudioOutputDevice>& a, const QList<AudioOutputDevice>& b) {
  // The sets below hide repeats, so without this test [a, a] would equal [a]. Order and letter
  // case do not count.
  if (a.size() != b.size()) return false;
  QSet<QString> x, y;
  for (const auto& d : a) x.insert(d.name.toLower());
  for (const auto& d : b) y.insert(d.name.toLower());
  return x == y;
}

QString extractExactDeviceName(const QString& label) {
  if (label.isEmpty()) return {};
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString t = label.trimmed().replace(spaces, QStringLiteral(" ")).toLower();
  for (QChar c : {QChar(0x00AE), QChar(0x2122), QChar(0x00A9), QChar(0x2013), QChar(0x2022), QChar(u'_')}) t.remove(c);
  // Removing a symbol that stood between blanks leaves two of them, as in "usb – audio", so the
  // blanks are collapsed a second time.
  t.replace(spaces, QStringLiteral(" "));
  // A group ends at the first closing parenthesis, so "Speakers (Realtek(R) Audio)" gives
  // "realtek(r". Microphone and output labels are cut the same way and still compare.
  static const QRegularExpression parts(QStringLiteral("\\(([^)]+)\\)"));
  QStringList captured;
  for (auto it = parts.globalMatch(t); it.hasNext();) captured << it.next().captured(1).trimmed();
  if (captured.isEmpty()) return t;
  return captured.join(u' ').replace(spaces, QStringLiteral(" "));
}

bool isMatchingDevice(const QString& inputLabel, const QString& outputDescription) {
  const QString a = extractExactDeviceName(inputLabel);
  const QString b = extractExactDeviceName(outputDescription);
  // One reduced label inside the other is enough: "usb audio" matches "usb audio device".
  if (a.contains(b) || b.contains(a)) return true;
  const QStringList wa = a.split(u' ', Qt::SkipEmptyParts);
  const QStringList wb = b.split(u' ', Qt::SkipEmptyParts);
  if (wa.isEmpty() || wb.isEmpty()) return false;
  const QSet<QString> sa(wa.begin(), wa.end());
  const QSet<QString> sb(wb.begin(), wb.end());
  const int common = int(QSet<QString>(sa).intersect(sb).size());
  // At least half of the output's distinct words, rounded up, must occur in the microphone's
  // label. "usb headset pro" and "usb headset lite" share 2 of 3 and need 2, so they match. Only
  // the output's word count sets the threshold, so swapping the arguments can change the answer.
  return common >= int(std::ceil(sb.size() / 2.0));
}

QString buildOutputDeviceListLog(const QString& title, const QList<AudioOutputDevice>& devices) {
  QString out = title + QStringLiteral(" -> length = ") + QString::number(devices.size());
  // The two texts go into one arg() call, which fills both places in a single pass; chained calls
  // would also replace a "%3" that occurs inside a description.
  for (int i = 0; i < devices.size(); ++i)
    out += QStringLiteral("\n[%1]: label=%2, id=%3").arg(i).arg(devices[i].description, devices[i].name);
  return out;
}

QString buildInputDeviceListLog(const QString& title, const QList<AudioInputDevice>& devices) {
  QString out = title + QStringLiteral(" -> length = ") + QString::number(devices.size());
  for (int i = 0; i < devices.size(); ++i)
    out += QStringLiteral("\n[%1]: label=\"%2\", id=\"%3\"").arg(i).arg(devices[i].label, devices[i].id);
  return out;
}

// The quickest settled answer comes after 1200 + 2 * 150 = 1500 ms of pauses, and giving up takes
// 1200 + 40 * 150 = 7200 ms, plus the time the lister itself needs.
QCoro::Task<QList<AudioInputDevice>> waitForInputDevices(InputLister lister) {
  co_await core::time::sleep(core::time::Millis(kSettleFirstWaitMs));
  QList<AudioInputDevice> previous;
  int stable = 0;
  for (int poll = 0; poll < kSettleMaxPolls; ++poll) {
    QList<AudioInputDevice> answer;
    try {
      if (lister) answer = co_await lister();
    } catch (const std::exception& e) {
      const QString text = QString::fromUtf8(e.what());
      // The logger's own failures would feed back into this line.
      if (!text.contains(QStringLiteral("app_logger.cpp"))) app_logger::Log::d(QStringLiteral("_waitForInputDevices error: ") + text);
      answer.clear();
    }
    // An empty or failed answer is passed over without resetting the count, so [A], [], [A], [A]
    // settles on the fourth poll.
    if (!answer.isEmpty()) {
      // Equal means the same size and every earlier id still present; order and labels are
      // ignored.
      bool same = !previous.isEmpty() && answer.size() == previous.size();
      if (same) {
        QSet<QString> ids;
        for (const auto& d : answer) ids.insert(d.id);
        for (const auto& d : previous)
          if (!ids.contains(d.id)) same = false;
      }
      stable = same ? stable + 1 : 0;
      previous = answer;
      // stable counts matches, not answers, so 2 stands for three equal answers.
      if (stable >= 2) co_return answer;
    }
    co_await core::time::sleep(core::time::Millis(kSettlePollMs));
  }
  co_return previous;
}

}  // namespace device_filters
