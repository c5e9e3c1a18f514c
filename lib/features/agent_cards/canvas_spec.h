// The drawing item's data: a canvas size, an optional background colour text and a list of
// drawing elements, read from a component's properties as they are (bindings are not
// resolved). Immutable once parsed.
//
//   agent_cards::CanvasSpec spec = agent_cards::parseCanvasSpec(props);
//   for (const auto& e : spec.elements) if (e.type == agent_cards::DrawType::circle) ...
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace agent_cards {

enum class DrawType { line, path, circle, rect, oval, arc, text, point, polygon };
enum class PaintStyle { fill, stroke };

inline constexpr double kCanvasDefaultSide = 300;
// A card draws at most this many elements (the rest are dropped when parsed).
inline constexpr std::size_t kCanvasMaxElements = 10000;

struct CanvasElement {
  DrawType type = DrawType::line;
  nlohmann::json properties = nlohmann::json::object();  // a copy of the element's own
  std::optional<std::string> strokeColor;
  std::optional<double> strokeWidth;
  std::optional<std::string> fillColor;
  std::optional<PaintStyle> style;
  bool operator==(const CanvasElement&) const = default;
};

struct CanvasSpec {
  double width = kCanvasDefaultSide;
  double height = kCanvasDefaultSide;
  std::vector<CanvasElement> elements;
  std::optional<std::string> backgroundColor;  // unparsed
  bool operator==(const CanvasSpec&) const = default;
};

// The element kind's name as the data writes it ("line" ... "polygon").
const char* drawTypeName(DrawType type);

// Entries of `elements` that are not objects, and values of the wrong kind, are skipped
// (a wrong width or height counts as absent).
CanvasSpec parseCanvasSpec(const nlohmann::json& props);
CanvasElement parseCanvasElement(const nlohmann::json& element);

}  // namespace agent_cards
