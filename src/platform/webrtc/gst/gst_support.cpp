/*
 * Starts GStreamer once and turns its C strings, missing elements and caps queries into forms the
 * rest of the code can use.
 */
#include "platform/webrtc/gst/gst_support.h"

#include <mutex>

namespace webrtc::gst {

void ensureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

QString takeString(gchar* text) {
  QString s = text ? QString::fromUtf8(text) : QString();
  g_free(text);
  return s;
}

GstElement* makeElement(const char* factory, const char* name) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) throw WebRtcError(QStringLiteral("GStreamer element \"%1\" is not installed").arg(QLatin1String(factory)));
  return e;
}

void answerCapsQuery(GstQuery* query, GstCaps* caps) {
  GstCaps* filter = nullptr;
  gst_query_parse_caps(query, &filter);
  if (filter) {
    // The intersection is a new reference, so the one passed in is released before `caps` is
    // repointed; the unref at the end then fits both paths.
    GstCaps* both = gst_caps_intersect_full(caps, filter, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  gst_query_set_caps_result(query, caps);
  gst_caps_unref(caps);
}

}  // namespace webrtc::gst
