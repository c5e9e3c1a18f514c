/*
 * Filters a call's header map down to entries that can stand as HTTP headers, then sets them on a
 * GStreamer source that has a property for them.
 */
#include "plugins/media_source_headers.h"

#include <gst/gst.h>

namespace plugins {

namespace {

bool isHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool isHeaderValue(const std::string& value) {
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass instead of comparing as negative. Tab,
  // CR, LF and DEL are refused; an empty value is kept.
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

MediaHeaders mediaHeadersFrom(const engine::Value& value) {
  MediaHeaders headers;
  if (!value.isMap()) return headers;
  for (const auto& [name, entry] : value.asMap()) {
    if (!entry.isString() || !isHeaderName(name) || !isHeaderValue(entry.asString())) continue;
    headers[name] = entry.asString();
  }
  return headers;
}

void applyMediaHeaders(GstElement* source, const MediaHeaders& headers) {
  if (!source || headers.empty()) return;
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "extra-headers")) return;
  GstStructure* extra = gst_structure_new_empty("extra-headers");
  for (const auto& [name, value] : headers) {
    gst_structure_set(extra, name.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
  }
  g_object_set(source, "extra-headers", extra, nullptr);
  // Setting the property copies the structure, so this one is still ours to free.
  gst_structure_free(extra);
}

}  // namespace plugins
