#pragma once
// The SDP rewriting of a call session's in-dialog offers, as plain functions:
// the directions of the offers we send (hold), the BUNDLE group they carry, what
// a far end's offer says about its hold, and the split of a far end's offer into
// what the audio engine takes and what is answered with port 0.

#include "core/json.h"

#include <QString>

#include <optional>

namespace sip::offers {

// The m-line types whose direction follows the hold flags.
bool isHoldMedia(const Json& mline);

// Our offer with every audio and video direction set from the two hold flags and
// the BUNDLE group rebuilt; always written back from the parsed form.
std::optional<QString> mangleOffer(const std::optional<QString>& sdp, bool localHold, bool remoteHold);

// Bundles the first audio and the first video m-line that have a mid, keeping the
// other groups; without a BUNDLE group, or with no mid to bundle, nothing changes.
void fixBundleGroups(Json& sdp);

// What a far end's offer says: the last audio or video m-line decides the hold.
struct OfferVerdict {
  bool hold = false;
  bool hasAudio = false;
  bool hasVideo = false;
};
OfferVerdict readOffer(const Json& sdp);

// A far end's offer as the audio engine takes it: only its audio m-lines. The
// others are answered with port 0 in their place, so the answer keeps the
// offer's m-line count and order.
struct AudioOnlyOffer {
  QString forEngine;
  Json rejected = Json::array();  // the removed sections, by index
  bool changed = false;
};
AudioOnlyOffer audioOnly(const QString& offer);
QString withRejectedSections(const QString& answer, const AudioOnlyOffer& offer);

}  // namespace sip::offers
