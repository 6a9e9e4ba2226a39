/*
 * Turns a custom-scheme link into one event chosen by its host, emits that event to listeners and,
 * for dial and sms, reports it to the analytics callback. Links reach openAppLink() from the
 * source's signal or as the launch link; it passes them to handleDeepLinkRequest(), logs what that
 * throws and then shows the window. Parsing keeps no state; the manager remembers just the time of
 * the last accepted link.
 */
#include "bloc/deeplink_manager.h"

#include <QUrl>
#include <QUrlQuery>
#include <exception>

#include "core/time/clock.h"
#include "loggers/app_logger.h"
#include "platform/url_scheme/link_source.h"

namespace bloc {
namespace {

using app_logger::Log;

// Drops U+0000 to U+001F, U+007F and U+0080 to U+009F, so a line break between "a" and "b" leaves
// "ab".
QString withoutControls(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f && !(c.unicode() >= 0x80 && c.unicode() < 0xa0)) out += c;
  return out;
}

struct Query {
  QUrlQuery q;
  // None means the key is absent; a key without a value gives an empty string. Controls are
  // dropped again after decoding, because an escape such as %0A is still plain text when the whole
  // link is filtered.
  std::optional<QString> operator()(const char* key) const {
    const QString k = QLatin1String(key);
    if (!q.hasQueryItem(k)) return std::nullopt;
    return withoutControls(q.queryItemValue(k, QUrl::FullyDecoded));
  }
};

}  // namespace

std::optional<DeepLinkEvent> parseDeepLink(const QString& link) {
  const QUrl url(withoutControls(link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QLatin1String("kestrelio"), Qt::CaseInsensitive) != 0) return std::nullopt;
  const QString host = url.host();
  const Query q{QUrlQuery(url)};
  if (host == QLatin1String("dial")) {
    // Filled by position, so the keys must stay in the order of the event's fields.
    return AppRouteDeepLinkDialEvent{q("number"), q("contactId"), q("contactFullName"), q("contactFirstName"),
                                     q("contactLastName"), q("bullhornContactId"), q("vincereContactId"),
                                     q("salesForceContactId"), q("contactDeepLinkUrl"), q("crmContactId"),
                                     q("extensionC2cMode")};
  }
  if (host == QLatin1String("missed_calls")) return AppRouteDeepLinkMissedCallsEvent{};
  if (host == QLatin1String("voicemail")) return AppRouteDeepLinkVoicemailEvent{};
  if (host == QLatin1String("conversations")) {
    AppRouteDeepLinkConversationEvent e;
    // A present channelId decides the branch, even an empty one: with channelId=7&conversationId=9
    // the conversation id is ignored.
    if (auto channel = q("channelId")) {
      e.channelId = channel;
      e.startDateInMs = q("startDateInMs");
      e.endDateInMs = q("endDateInMs");
    } else {
      e.conversationId = q("conversationId");
      e.messageFrom = q("messageFrom");
      e.messageId = q("messageId");
      e.paginationId = q("paginationId");
    }
    return e;
  }
  if (host == QLatin1String("call_details")) {
    AppRouteDeepLinkCallDetailsEvent e;
    e.id = q("id");
    e.callRecording = q("call_recording");
    // An absent key compares unequal to the text, so it reads as false.
    e.loadSummary = q("call_summary") == QStringLiteral("true");
    const auto autoplay = q("autoplay");
    e.autoplay = autoplay == QStringLiteral("1") || autoplay == QStringLiteral("true");
    e.loadTranscription = false;
    return e;
  }
  if (host == QLatin1String("sms")) {
    return AppRouteDeepLinkSmsEvent{q("number"), q("contactId"), q("contactFirstName"), q("contactLastName"),
                                    q("bullhornContactId"), q("vincereContactId"), q("salesForceContactId"),
                                    q("contactDeepLinkUrl"), q("crmContactId")};
  }
  return std::nullopt;
}

DeeplinkManager::DeeplinkManager(QObject* parent) : QObject(parent) {}

void DeeplinkManager::initDeepLinks(url_scheme::LinkSource* source) {
  if (!source) return;
  connect(source, &url_scheme::LinkSource::linkReceived, this, [this](const QString& link) { openAppLink(link); });
  connect(source, &url_scheme::LinkSource::showRequested, this, [this] {
    if (showWindow_) showWindow_();
  });
  if (auto launch = source->takeLaunchLink()) openAppLink(*launch);
}

void DeeplinkManager::openAppLink(const QString& link) {
  try {
    handleDeepLinkRequest(link);
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("DeeplinkManager: error ") + QString::fromUtf8(e.what()));
  } catch (...) {
    Log::e(QStringLiteral("DeeplinkManager: error (unknown)"));
  }
  // Outside the try, so the window also comes up after a failed, unknown or repeated link.
  if (showWindow_) showWindow_();
}

void DeeplinkManager::handleDeepLinkRequest(const QString& link) {
  const auto event = parseDeepLink(link);
  if (!event) {
    Log::d(QStringLiteral("DeeplinkManager: not a link we handle"));
    return;
  }
  // Asked after parsing, so a link that gives no event does not start the repeat window.
  if (isRedundentDeepLink(core::time::monotonicMillis())) {
    Log::d(QStringLiteral("DeeplinkManager: repeated link dropped"));
    return;
  }
  // The host only: the query may carry a number or a name.
  Log::d(QStringLiteral("DeeplinkManager: ") + QUrl(withoutControls(link)).host() + QStringLiteral(" link"));
  Q_EMIT deepLinkEvents(*event);
  if (!track_) return;
  if (std::holds_alternative<AppRouteDeepLinkDialEvent>(*event)) {
    track_(QStringLiteral("ClicktoCall"), {});
  } else if (std::holds_alternative<AppRouteDeepLinkSmsEvent>(*event)) {
    track_(QStringLiteral("ClicktoSMS"), {{QStringLiteral("pageSource"), QStringLiteral("click2smsPageSource")}});
  }
}

bool DeeplinkManager::isRedundentDeepLink(qint64 nowMs) {
  // Whole seconds are compared: 4999 ms gives 4 and is dropped, 5000 ms gives 5 and passes. A
  // dropped link leaves the stored time alone, so the window runs from the last accepted link,
  // whatever the links contain.
  if (lastLinkTime_ && (nowMs - *lastLinkTime_) / 1000 < kRepeatWindowSeconds) return true;
  lastLinkTime_ = nowMs;
  return false;
}

}  // namespace bloc
