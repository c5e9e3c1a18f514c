// A run's look, independent of GTK: what the kit's rich-text builders and widgets share.
// Unset fields inherit from the enclosing block.
#pragma once

#include <optional>
#include <string>

#include "ui/theme/palette.h"

namespace ui {

struct TextStyle {
  std::optional<double> size{};        // logical pixels
  std::optional<int> weight{};         // 400 normal, 700 bold
  std::optional<double> lineHeight{};  // multiple of the font size
  std::optional<Argb> color{};
  std::optional<Argb> background{};
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool monospace = false;

  // `over` wins where it sets a field; flags add up.
  TextStyle merged(const TextStyle& over) const;
  bool operator==(const TextStyle&) const = default;
};

}  // namespace ui
