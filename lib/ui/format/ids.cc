#include "ui/format/ids.h"

#include <glib.h>

#include <algorithm>

namespace ui {

std::string compactUuid() {
  gchar* raw = g_uuid_string_random();
  std::string id(raw);
  g_free(raw);
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

}  // namespace ui
