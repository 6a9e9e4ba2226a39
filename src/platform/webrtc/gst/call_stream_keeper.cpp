/*
 * Listens to the sound server on a PulseAudio thread and moves marked streams that are found on
 * another device. A ready context subscribes to stream events; an event leads to a request for the
 * stream's details, then to a lookup of the wanted device by name, then to a move by index. Each
 * request is answered later on the loop's thread, so what a later step needs travels in a heap
 * object. The program's thread takes part only through the chosen output's name, which has its own
 * mutex.
 */
#include "platform/webrtc/gst/call_stream_keeper.h"

#include <pulse/pulseaudio.h>

#include <mutex>

namespace webrtc::gst {

struct CallStreamKeeper::State {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::mutex lock;
  std::string output;

  // Returns a copy, so the mutex is free again before any request is made with the name.
  std::string chosenOutput() {
    std::lock_guard hold(lock);
    return output;
  }
};

namespace {

using State = CallStreamKeeper::State;

// A stream found away from its device, and the device, to be looked up by name.
struct Away {
  uint32_t stream;
  uint32_t device;  // where the stream is now
};

// The device looked up by name: the stream is moved there unless it is there already.
template <typename DeviceInfo, pa_operation* (*move)(pa_context*, uint32_t, uint32_t, pa_context_success_cb_t, void*)>
void moveBack(pa_context* c, const DeviceInfo* device, int eol, void* data) {
  // A lookup calls back with the device and eol 0, then once more with eol set (negative on an
  // error, such as an unknown name). Freeing only on that last call keeps the object valid for the
  // first.
  auto* away = static_cast<Away*>(data);
  if (eol) {
    delete away;
    return;
  }
  // A move raises a change event of its own, and this comparison ends the cycle: stream 7 on
  // device 3, wanted on 5, is moved; the event that follows finds it on 5 and does nothing.
  if (device && device->index != away->device)
    if (pa_operation* op = move(c, away->stream, device->index, nullptr, nullptr)) pa_operation_unref(op);
}

void onPlayback(pa_context* c, const pa_sink_input_info* info, int eol, void* data) {
  if (eol || !info || !pa_proplist_gets(info->proplist, CallStreamKeeper::kPlaybackKey)) return;
  auto* state = static_cast<State*>(data);
  const std::string output = state->chosenOutput();
  if (output.empty()) return;
  auto* away = new Away{info->index, info->sink};
  // Once the request is made, moveBack owns the object; without one no callback comes, so it is
  // freed here.
  if (pa_operation* op = pa_context_get_sink_info_by_name(c, output.c_str(), moveBack<pa_sink_info, pa_context_move_sink_input_by_index>, away))
    pa_operation_unref(op);
  else
    delete away;
}

void onCapture(pa_context* c, const pa_source_output_info* info, int eol, void*) {
  if (eol || !info) return;
  // The property's value names the source itself, so capture needs no shared state.
  const char* source = pa_proplist_gets(info->proplist, CallStreamKeeper::kCaptureKey);
  if (!source || !*source) return;
  auto* away = new Away{info->index, info->source};
  if (pa_operation* op = pa_context_get_source_info_by_name(c, source, moveBack<pa_source_info, pa_context_move_source_output_by_index>, away))
    pa_operation_unref(op);
  else
    delete away;
}

void onEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* data) {
  const auto kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_CHANGE) return;
  pa_operation* op = nullptr;
  switch (t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
      op = pa_context_get_sink_input_info(c, index, onPlayback, data);
      break;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
      op = pa_context_get_source_output_info(c, index, onCapture, data);
      break;
    default:
      break;
  }
  if (op) pa_operation_unref(op);
}

void onContextState(pa_context* c, void* data) {
  if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
  pa_context_set_subscribe_callback(c, onEvent, data);
  const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
  if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
}

}  // namespace

CallStreamKeeper::CallStreamKeeper() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->loop = pa_threaded_mainloop_new();
  if (!s->loop) return;
  pa_threaded_mainloop_set_name(s->loop, "kq-call-streams");
  pa_threaded_mainloop_lock(s->loop);
  s->context = pa_context_new(pa_threaded_mainloop_get_api(s->loop), "kestrelio call streams");
  if (s->context) {
    pa_context_set_state_callback(s->context, onContextState, s);
    if (pa_context_connect(s->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      pa_context_unref(s->context);
      s->context = nullptr;
    }
  }
  pa_threaded_mainloop_unlock(s->loop);
  // Started last, so the callbacks are in place before the thread runs. On failure the loop is
  // kept for the destructor to free.
  if (s->context && pa_threaded_mainloop_start(s->loop) < 0) {
    pa_context_disconnect(s->context);
    pa_context_unref(s->context);
    s->context = nullptr;
  }
}

CallStreamKeeper::~CallStreamKeeper() {
  State* s = state_.get();
  if (!s->loop) return;
  if (s->context) {
    pa_threaded_mainloop_lock(s->loop);
    pa_context_set_subscribe_callback(s->context, nullptr, nullptr);
    pa_context_set_state_callback(s->context, nullptr, nullptr);
    pa_context_disconnect(s->context);
    pa_threaded_mainloop_unlock(s->loop);
    // Stopping joins the thread, so the loop's lock must be released first or both would wait
    // forever.
    pa_threaded_mainloop_stop(s->loop);
    pa_context_unref(s->context);
  }
  pa_threaded_mainloop_free(s->loop);
}

// Moves nothing itself: the name is read at the next new or change event of a marked playback.
void CallStreamKeeper::setOutput(const std::string& sinkName) {
  std::lock_guard hold(state_->lock);
  state_->output = sinkName;
}

}  // namespace webrtc::gst
