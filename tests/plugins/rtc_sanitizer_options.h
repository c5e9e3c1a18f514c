// Sanitizer options of the WebRTC engine's test programs; included by one file of each.
// GLib's first quark block is dropped on purpose, and GStreamer's plugins and the codec and
// crypto libraries under them keep what they allocate for the process; matching those
// frames needs the slow unwinder, as the system libraries have no frame pointers.
#pragma once

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:libgst\nleak:libnice\nleak:libsrtp\nleak:libcrypto\n"
         "leak:libvpx\nleak:libx264\nleak:libopus\nleak:libav\nleak:libglib\nleak:libgobject\n";
}
