/*
 * Works on SDP as parsed JSON: functions that take text parse it, edit the record and write it
 * back, while the others get a record their caller has parsed. mangleOffer rebuilds the BUNDLE
 * group through fixBundleGroups before it sets directions. audioOnly and withRejectedSections form
 * a pair around the engine's answer: the first takes sections out and notes their places, the
 * second needs that same result to put them back. No state is kept between calls, so what a later
 * step needs travels in the returned structs.
 */
#include "sip/rtc_session_offers.h"

#include "sip/sdp.h"

#include <QStringList>

#include <algorithm>

namespace sip::offers {

namespace {

// Values other than strings become their JSON text, so a mid held as the number 0 compares equal
// to one held as the string 0.
QString textOf(const Json& v) {
  if (v.is_string()) return core::qstr(v);
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

QString typeOf(const Json& mline) { return mline.is_object() ? textOf(mline.value("type", Json())) : QString(); }

bool hasMid(const Json& mline) { return mline.contains("mid") && !mline["mid"].is_null(); }

bool portZero(const Json& mline) {
  if (!mline.contains("port")) return false;
  const Json& p = mline["port"];
  return (p.is_number() && p.get<double>() == 0) || (p.is_string() && p.get<std::string>() == "0");
}

// The new direction of one audio or video m-line; empty when it stays as it is.
std::optional<QString> rewritten(const Json& mline, bool localHold, bool remoteHold) {
  const QString dir = mline.contains("direction") ? textOf(mline["direction"]) : QString();
  const bool none = dir.isEmpty();
  if (!localHold && !remoteHold) {
    // Port 0 marks a refused or closed section, so leaving hold must not give it a sending
    // direction again.
    if (portZero(mline)) return std::nullopt;
    // A missing direction already means sendrecv in SDP, so it is left missing.
    if (dir == QLatin1String("recvonly") || dir == QLatin1String("sendonly") || dir == QLatin1String("inactive"))
      return QStringLiteral("sendrecv");
    return std::nullopt;
  }
  if (localHold && remoteHold) return QStringLiteral("inactive");
  // Local hold alone turns sendrecv, or no direction, into sendonly; a line that is already
  // sendonly or inactive falls through to the end and keeps its direction.
  if (none || dir == QLatin1String("sendrecv"))
    return localHold ? QStringLiteral("sendonly") : QStringLiteral("recvonly");
  if (dir == QLatin1String("recvonly")) return QStringLiteral("inactive");
  return std::nullopt;
}

}  // namespace

bool isHoldMedia(const Json& mline) {
  const QString type = typeOf(mline);
  return type == QLatin1String("audio") || type == QLatin1String("video");
}

std::optional<QString> mangleOffer(const std::optional<QString>& sdp, bool localHold, bool remoteHold) {
  if (!sdp) return std::nullopt;
  Json record = sip::sdp::parse(*sdp);
  fixBundleGroups(record);
  for (Json& m : record["media"]) {
    if (!isHoldMedia(m)) continue;
    if (const auto dir = rewritten(m, localHold, remoteHold)) m["direction"] = dir->toStdString();
  }
  return sip::sdp::write(record);
}

// Sets the other groups aside and appends one new BUNDLE group after them. With mid 0 on audio, 1
// on video and 2 on a data section, the new group holds 0 and 1; several BUNDLE groups collapse
// into this one.
void fixBundleGroups(Json& sdp) {
  if (!sdp.is_object() || !sdp.contains("groups") || !sdp["groups"].is_array()) return;
  Json others = Json::array();
  bool bundle = false;
  for (const Json& g : sdp["groups"]) {
    if (g.is_object() && textOf(g.value("type", Json())) == QLatin1String("BUNDLE"))
      bundle = true;
    else
      others.push_back(g);
  }
  if (!bundle) return;
  std::optional<QString> audio;
  std::optional<QString> video;
  if (sdp.contains("media") && sdp["media"].is_array()) {
    for (const Json& m : sdp["media"]) {
      if (!hasMid(m)) continue;
      const QString type = typeOf(m);
      if (type == QLatin1String("audio") && !audio) audio = textOf(m["mid"]);
      if (type == QLatin1String("video") && !video) video = textOf(m["mid"]);
    }
  }
  QStringList mids;
  if (audio) mids << *audio;
  if (video) mids << *video;
  if (mids.isEmpty()) return;
  others.push_back(Json{{"type", "BUNDLE"}, {"mids", mids.join(QLatin1Char(' ')).toStdString()}});
  sdp["groups"] = others;
}

OfferVerdict readOffer(const Json& sdp) {
  OfferVerdict v;
  if (!sdp.is_object() || !sdp.contains("media") || !sdp["media"].is_array()) return v;
  const QString sessionDir = sdp.contains("direction") ? textOf(sdp["direction"]) : QString();
  for (const Json& m : sdp["media"]) {
    const QString type = typeOf(m);
    if (type == QLatin1String("audio")) v.hasAudio = true;
    if (type == QLatin1String("video")) v.hasVideo = true;
    if (!isHoldMedia(m)) continue;
    QString dir = m.contains("direction") ? textOf(m["direction"]) : QString();
    // The m-line's own direction wins, then the session's, then the SDP default. With sendonly at
    // session level and nothing on the audio line, the offer reads as a hold.
    if (dir.isEmpty()) dir = sessionDir;
    if (dir.isEmpty()) dir = QStringLiteral("sendrecv");
    v.hold = dir == QLatin1String("sendonly") || dir == QLatin1String("inactive");
  }
  return v;
}

AudioOnlyOffer audioOnly(const QString& offer) {
  AudioOnlyOffer out;
  Json record = sip::sdp::parse(offer);
  Json kept = Json::array();
  QStringList removedMids;
  // Counts the kept sections too, so it is the place in the original offer: audio, video,
  // application gives rejected indexes 1 and 2.
  int index = 0;
  for (Json& m : record["media"]) {
    if (typeOf(m) == QLatin1String("audio")) {
      kept.push_back(m);
    } else {
      out.changed = true;
      out.rejected.push_back(Json{{"index", index}, {"media", m}});
      if (hasMid(m)) removedMids << textOf(m["mid"]);
    }
    ++index;
  }
  if (!out.changed) {
    // An offer with nothing to remove goes on as the original text, not as a rewritten copy.
    out.forEngine = offer;
    return out;
  }
  record["media"] = kept;
  if (record.contains("groups") && record["groups"].is_array()) {
    for (Json& g : record["groups"]) {
      QStringList mids = textOf(g.value("mids", Json(""))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      // A group must not name a mid whose section is gone: 0 1 with mid 1 removed becomes 0.
      mids.removeIf([&](const QString& mid) { return removedMids.contains(mid); });
      g["mids"] = mids.join(QLatin1Char(' ')).toStdString();
    }
  }
  out.forEngine = sip::sdp::write(record);
  return out;
}

QString withRejectedSections(const QString& answer, const AudioOnlyOffer& offer) {
  if (!offer.changed) return answer;
  Json record = sip::sdp::parse(answer);
  Json& media = record["media"];
  for (const Json& r : offer.rejected) {
    const Json& m = r["media"];
    // The type, protocol and payloads repeat the offer's, since an m-line needs a format list even
    // when its port is 0.
    Json section{{"rtp", Json::array()},
                 {"fmtp", Json::array()},
                 {"type", m.value("type", Json(""))},
                 {"port", 0},
                 {"protocol", m.value("protocol", Json(""))},
                 {"payloads", m.value("payloads", Json(""))}};
    // Every m-line needs an address when the session has none of its own.
    section["connection"] = Json{{"version", 4}, {"ip", "0.0.0.0"}};
    if (m.contains("mid")) section["mid"] = m["mid"];
    section["direction"] = "inactive";
    // Rejected sections go in by rising index, so each insert finds the earlier ones in place:
    // video 0 and application 1 around a lone audio answer give video, application, audio. The cap
    // appends when the answer is shorter than the index.
    const auto at = std::min<std::size_t>(r["index"].get<std::size_t>(), media.size());
    media.insert(media.begin() + static_cast<std::ptrdiff_t>(at), section);
  }
  return sip::sdp::write(record);
}

}  // namespace sip::offers
