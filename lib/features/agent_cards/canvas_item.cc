/*
 * Builds the "CustomPaint" catalog item, whose schema describes a canvas and its list of drawing
 * elements. The schema is made from the inside out: each finished part is moved into its parent
 * and must not be used after that. The painter in canvas_painter.cc reads element properties by
 * these same key names, so a key renamed here must be renamed there.
 */
#include "features/agent_cards/canvas_item.h"

#include <utility>

#include "features/agent_cards/a2ui/item_schema.h"

namespace agent_cards {

namespace {

using canvasoj = nlohmann::ordered_json;

// One flat set serves all the kinds; only the descriptions tell which kind uses a key. The numbers
// listed first are also the painter's kCanvasBoundedKeys, which it checks for range, so a new
// position or size belongs in both.
canvasoj canvasElementProperties() {
  canvasoj props;
  const std::pair<const char*, const char*> numbers[] = {
      {"x", "X坐标"},
      {"y", "Y坐标"},
      {"x1", "起点X坐标（线条）"},
      {"y1", "起点Y坐标（线条）"},
      {"x2", "终点X坐标（线条）"},
      {"y2", "终点Y坐标（线条）"},
      {"cx", "中心X坐标（圆形/弧形）"},
      {"cy", "中心Y坐标（圆形/弧形）"},
      {"radius", "半径"},
      {"width", "宽度（矩形/椭圆）"},
      {"height", "高度（矩形/椭圆）"},
      {"borderRadius", "圆角半径（矩形）"},
      {"startAngle", "起始角度（弧形，度数）"},
      {"sweepAngle", "扫过角度（弧形，度数）"},
  };
  for (const auto& [key, text] : numbers) props[key] = a2ui::describedType("number", text);
  props["useCenter"] = a2ui::describedType("boolean", "是否连接中心（弧形）");
  props["text"] = a2ui::describedType("string", "文字内容");
  props["fontSize"] = a2ui::describedType("number", "字体大小");
  props["fontFamily"] = a2ui::describedType("string", "字体名称");
  // The painter takes "bold" as 700 and whole hundreds from 100 to 900; other texts give 400, so
  // "650" is drawn as 400.
  props["fontWeight"] = a2ui::describedType("string", "字体粗细：normal, bold, 或数值");
  props["color"] = a2ui::describedType("string", "颜色");
  props["pointSize"] = a2ui::describedType("number", "点大小");
  props["pointColor"] = a2ui::describedType("string", "点颜色");
  props["close"] = a2ui::describedType("boolean", "是否闭合路径");
  props["smooth"] = a2ui::describedType("boolean", "是否平滑路径");
  canvasoj point;
  point["type"] = "object";
  point["properties"]["x"] = a2ui::describedType("number", "X坐标");
  point["properties"]["y"] = a2ui::describedType("number", "Y坐标");
  canvasoj points = a2ui::describedType("array", "点列表");
  points["items"] = std::move(point);
  props["points"] = std::move(points);
  return props;
}

}  // namespace

a2ui::CatalogItem customPaintItem() {
  canvasoj type;
  type["type"] = "string";
  // These names repeat the painter's DrawType cases and the description below; keep the three in
  // step.
  type["enum"] = {"line", "path", "circle", "rect", "oval", "arc", "text", "point", "polygon"};
  type["description"] = "绘制类型：line, path, circle, rect, oval, arc, text, point, polygon";
  canvasoj style;
  style["type"] = "string";
  // Only a path is filled or outlined by this choice. Circles, rectangles, ovals, arcs and
  // polygons go by which of their two colours can be read.
  style["enum"] = {"stroke", "fill"};
  style["description"] = "绘制样式";
  canvasoj properties = a2ui::describedType("object", "元素属性");
  properties["properties"] = canvasElementProperties();

  canvasoj element;
  element["type"] = "object";
  element["description"] = "绘制元素";
  element["properties"]["type"] = std::move(type);
  element["properties"]["strokeColor"] = a2ui::describedType("string", "描边颜色");
  element["properties"]["strokeWidth"] = a2ui::describedType("number", "描边宽度");
  element["properties"]["fillColor"] = a2ui::describedType("string", "填充颜色");
  element["properties"]["style"] = std::move(style);
  element["properties"]["properties"] = std::move(properties);
  // Only the kind is required, as the painter has defaults for missing numbers: a circle without a
  // radius gets 50.
  element["required"] = canvasoj::array({"type"});

  canvasoj elements = a2ui::describedType("array", "绘制元素列表");
  elements["items"] = std::move(element);
  canvasoj schema;
  schema["type"] = "object";
  schema["description"] = "自定义绘制组件，支持线条、形状、文字、点等多种绘制类型";
  schema["properties"]["width"] = a2ui::describedType("number", "画布宽度");
  schema["properties"]["height"] = a2ui::describedType("number", "画布高度");
  schema["properties"]["backgroundColor"] =
      a2ui::describedType("string", "背景颜色（支持颜色名或十六进制）");
  schema["properties"]["elements"] = std::move(elements);
  // An explicit empty array is written as [], where empty braces would give null.
  schema["required"] = canvasoj::array();
  return {"CustomPaint", schema, false};
}

}  // namespace agent_cards
