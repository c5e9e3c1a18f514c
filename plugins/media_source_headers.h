// Extra HTTP headers on the network source of a playbin: the CDN refuses media requests
// without the service's Referer, seeks (Range requests) included.
//
//   MediaHeaders headers = mediaHeadersFrom(call.arguments["headers"]);
//   g_signal_connect(playbin, "source-setup", G_CALLBACK(onSourceSetup), player);
//   ... applyMediaHeaders(source, headers);   // inside the source-setup handler
#pragma once

#include <map>
#include <string>

#include "engine/value.h"

typedef struct _GstElement GstElement;

namespace plugins {

using MediaHeaders = std::map<std::string, std::string>;

// The text members of a call's headers map. A name that is not a plain token or a value
// with a control character (a line break would start a header of its own) is dropped.
MediaHeaders mediaHeadersFrom(const engine::Value& value);

// Sets the headers as the source's extra-headers when the source has that property
// (souphttpsrc); other sources (local files) are left alone. Nothing for no headers.
void applyMediaHeaders(GstElement* source, const MediaHeaders& headers);

}  // namespace plugins
