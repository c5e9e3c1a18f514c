// Visits every inline of a rich document, at any depth, as the views do when they draw it.
#pragma once

#include <functional>
#include <variant>

#include "ui/text/rich_document.h"

namespace fuzz {

using InlineVisitor = std::function<void(const ui::Inline&)>;

inline void walkInlines(const std::vector<ui::Inline>& inlines, const InlineVisitor& visit) {
  for (const auto& i : inlines) visit(i);
}

inline void walkBlocks(const ui::Blocks& blocks, const InlineVisitor& visit) {
  for (const ui::Block& b : blocks) {
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, ui::Paragraph>) {
            walkInlines(c.inlines, visit);
          } else if constexpr (std::is_same_v<T, ui::TableBlock>) {
            for (const auto& row : c.rows) {
              for (const auto& cell : row) walkInlines(cell, visit);
            }
          } else if constexpr (std::is_same_v<T, ui::QuoteBlock> ||
                               std::is_same_v<T, ui::GroupBlock>) {
            walkBlocks(c.children, visit);
          } else if constexpr (std::is_same_v<T, ui::ListBlock>) {
            for (const auto& item : c.items) walkBlocks(item, visit);
          } else if constexpr (std::is_same_v<T, ui::HtmlDetailsBlock>) {
            walkInlines(c.summary, visit);
            walkBlocks(c.children, visit);
          }
        },
        b.content);
  }
}

}  // namespace fuzz
