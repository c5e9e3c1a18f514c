/*
 * Copies the known fields of a component's JSON properties into a CanvasSpec. parseCanvasSpec
 * reads the sides and the background, then hands the object entries of `elements` to
 * parseCanvasElement until the cap is reached. Both use the same typed field readers, which answer
 * nullopt for a missing key or a value of another kind, so the spec's defaults apply there.
 * Numbers pass through without a range check: a negative or huge width arrives in the spec as
 * sent.
 */
#include "features/agent_cards/canvas_spec.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace agent_cards {

namespace {

constexpr std::array<DrawType, 9> kCanvasDrawTypes = {
    DrawType::line, DrawType::path, DrawType::circle, DrawType::rect,   DrawType::oval,
    DrawType::arc,  DrawType::text, DrawType::point,  DrawType::polygon};

std::optional<std::string> canvasTextField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> canvasNumberField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::string canvasLower(std::string s) {
  // The unsigned char parameter is needed: std::tolower is undefined for negative values, which
  // bytes of non-ASCII text are where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

const char* drawTypeName(DrawType type) {
  switch (type) {
    case DrawType::line:
      return "line";
    case DrawType::path:
      return "path";
    case DrawType::circle:
      return "circle";
    case DrawType::rect:
      return "rect";
    case DrawType::oval:
      return "oval";
    case DrawType::arc:
      return "arc";
    case DrawType::text:
      return "text";
    case DrawType::point:
      return "point";
    case DrawType::polygon:
      return "polygon";
  }
  return "line";
}

CanvasElement parseCanvasElement(const nlohmann::json& element) {
  CanvasElement out;
  if (!element.is_object()) return out;
  if (auto type = canvasTextField(element, "type")) {
    const std::string lower = canvasLower(*type);
    // The type is matched in lower case, so "Circle" gives circle; an unknown name matches nothing
    // and leaves the default, line.
    for (DrawType t : kCanvasDrawTypes) {
      if (lower == drawTypeName(t)) {
        out.type = t;
        break;
      }
    }
  }
  auto props = element.find("properties");
  if (props != element.end() && props->is_object()) out.properties = *props;
  out.strokeColor = canvasTextField(element, "strokeColor");
  out.fillColor = canvasTextField(element, "fillColor");
  out.strokeWidth = canvasNumberField(element, "strokeWidth");
  if (auto style = canvasTextField(element, "style")) {
    // Unlike the type, the style is compared as written: "Fill" leaves it unset.
    if (*style == "fill") out.style = PaintStyle::fill;
    if (*style == "stroke") out.style = PaintStyle::stroke;
  }
  return out;
}

CanvasSpec parseCanvasSpec(const nlohmann::json& props) {
  CanvasSpec spec;
  if (!props.is_object()) return spec;
  spec.width = canvasNumberField(props, "width").value_or(kCanvasDefaultSide);
  spec.height = canvasNumberField(props, "height").value_or(kCanvasDefaultSide);
  spec.backgroundColor = canvasTextField(props, "backgroundColor");
  auto elements = props.find("elements");
  if (elements != props.end() && elements->is_array()) {
    for (const auto& e : *elements) {
      // The cap counts kept elements, so entries that are not objects use up none of it.
      if (spec.elements.size() >= kCanvasMaxElements) break;
      if (e.is_object()) spec.elements.push_back(parseCanvasElement(e));
    }
  }
  return spec;
}

}  // namespace agent_cards
