#pragma once
// Leaks that LeakSanitizer reports inside system libraries we only call: the
// PulseAudio client keeps per-context caches and GLib/GStreamer keep type and
// plug-in registries for the life of the process. Their stacks end in the
// library's allocator, so a suppression by library is the only way to name them.
// The X11 platform (widget screenshots under Xvfb) keeps a D-Bus connection's
// buffers for the life of the process too, and Qt WebEngine its browser context
// and font configuration.
// Included by exactly one file of each test program.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n"
         "leak:libpulsecommon\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgstreamer-1.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libmpv.so\n";
}
