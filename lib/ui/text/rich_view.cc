#include "ui/text/rich_view.h"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/lists/collapsible_section.h"
#include "ui/text/code_block_wrapper.h"
#include "ui/text/code_highlight.h"
#include "ui/text/details_parse.h"
#include "ui/text/markup.h"

namespace ui {

namespace {

constexpr const char* kLinkPrefix = "larkbay-link:";
constexpr int kListIndent = 6;
constexpr int kDetailsBodyMargin = 8;

std::string hex8(Argb c) {
  char buf[16];
  g_snprintf(buf, sizeof buf, "%08X", c);
  return buf;
}

// A CSS class for a filled, rounded, padded box; registered once per look.
std::string boxClass(const TagConfig& t) {
  const std::string name = "rich-box-" + hex8(t.fill.value_or(0)) + "-" +
                           std::to_string(static_cast<int>(t.radius)) + "-" +
                           std::to_string(static_cast<int>(t.padTop));
  ensureKitCss(name, [name, t](const AppPalette&) {
    std::string css = "." + name + " {";
    if (t.fill) css += " background-color: " + cssColor(*t.fill) + ";";
    css += " border-radius: " + std::to_string(t.radius) + "px;";
    css += " padding: " + std::to_string(t.padTop) + "px " + std::to_string(t.padRight) + "px " +
           std::to_string(t.padBottom) + "px " + std::to_string(t.padLeft) + "px; }";
    return css;
  });
  return name;
}

void ensureTableCss() {
  ensureKitCss("rich-table", [](const AppPalette&) {
    // Cells draw their right and bottom edges, the first row and column also their top and
    // left ones: single lines everywhere.
    return ".rich-table-cell { border-style: solid; border-color: @border;"
           " border-width: 0 1px 1px 0; }"
           ".rich-table-cell.first-row { border-top-width: 1px; }"
           ".rich-table-cell.first-col { border-left-width: 1px; }"
           ".rich-table-head { background-color: alpha(@border, 0.35); }";
  });
}

struct LinkTable {
  std::vector<TextRun> links;
};

Gtk::Widget* lineWidget(Argb color, double height) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(-1, std::max(1, static_cast<int>(height)));
  area->signal_draw().connect([color](const Cairo::RefPtr<Cairo::Context>& cr) {
    setSourceArgb(cr->cobj(), color);
    cr->paint();
    return true;
  });
  return area;
}

Gtk::Widget* barWidget(Argb color, double width) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(static_cast<int>(width), -1);
  area->signal_draw().connect([color](const Cairo::RefPtr<Cairo::Context>& cr) {
    setSourceArgb(cr->cobj(), color);
    cr->paint();
    return true;
  });
  return area;
}

void setBlockMargins(Gtk::Widget& w, double top, double bottom) {
  w.set_margin_top(static_cast<int>(top));
  w.set_margin_bottom(static_cast<int>(bottom));
}

Gtk::Widget* detailsWidget(const DetailsInline& d, const RichRenderContext& ctx,
                           const TextStyle& style) {
  auto* title = new Gtk::Label();
  title->set_markup(styledMarkup(d.title, style));
  title->set_xalign(0);
  title->set_line_wrap(true);
  auto* body = new Gtk::Label();
  body->set_markup(styledMarkup(d.body, style));
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body->set_selectable(ctx.selectable);
  body->set_margin_top(kDetailsBodyMargin);
  body->set_margin_bottom(kDetailsBodyMargin);
  auto* section = Gtk::make_managed<CollapsibleSection>(title, body);
  section->get_style_context()->add_class("rich-details");
  return section;
}

Gtk::Widget* paragraphWidget(const Paragraph& p, const RichRenderContext& ctx,
                             const TextStyle& inherited) {
  const TextStyle style = inherited.merged(p.style);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  std::vector<Inline> runs;
  auto flush = [&] {
    if (runs.empty()) return;
    box->pack_start(*buildRunsLabel(runs, ctx, style), Gtk::PACK_SHRINK);
    runs.clear();
  };
  for (const Inline& in : p.inlines) {
    if (std::holds_alternative<TextRun>(in)) {
      runs.push_back(in);
    } else if (const auto* img = std::get_if<ImageInline>(&in)) {
      flush();
      if (Gtk::Widget* w = ctx.image ? ctx.image(*img) : nullptr) {
        w->set_halign(Gtk::ALIGN_START);
        w->set_valign(Gtk::ALIGN_END);
        box->pack_start(*Gtk::manage(w), Gtk::PACK_SHRINK);
      }
    } else if (const auto* d = std::get_if<DetailsInline>(&in)) {
      flush();
      box->pack_start(*detailsWidget(*d, ctx, style), Gtk::PACK_SHRINK);
    }
  }
  flush();
  return box;
}

Gtk::Widget* tableWidget(const TableBlock& t, const RichRenderContext& ctx,
                         const TextStyle& inherited) {
  ensureTableCss();
  const TagConfig& cfg = ctx.config.get("table");
  const std::string padding = "rich-cell-pad-" + std::to_string(static_cast<int>(cfg.cellPadV)) +
                              "-" + std::to_string(static_cast<int>(cfg.cellPadH));
  ensureKitCss(padding, [padding, cfg](const AppPalette&) {
    return "." + padding + " { padding: " + std::to_string(static_cast<int>(cfg.cellPadV)) + "px " +
           std::to_string(static_cast<int>(cfg.cellPadH)) + "px; }";
  });
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->get_style_context()->add_class("rich-table");
  for (size_t r = 0; r < t.rows.size(); ++r) {
    for (size_t c = 0; c < t.rows[r].size(); ++c) {
      Gtk::Label* label = buildRunsLabel(t.rows[r][c], ctx, inherited);
      label->set_line_wrap(false);
      const CellAlign a = c < t.align.size() ? t.align[c] : CellAlign::none;
      label->set_xalign(a == CellAlign::center ? 0.5f : a == CellAlign::right ? 1.0f : 0.0f);
      // The label is the cell: its border and padding come from CSS, one widget a cell.
      label->get_style_context()->add_class("rich-table-cell");
      label->get_style_context()->add_class(padding);
      if (r < t.headerRows) label->get_style_context()->add_class("rich-table-head");
      if (r == 0) label->get_style_context()->add_class("first-row");
      if (c == 0) label->get_style_context()->add_class("first-col");
      grid->attach(*label, static_cast<int>(c), static_cast<int>(r));
    }
  }
  if (!ctx.tableWrapper) return grid;
  return makeMarkdownTableWrapper(grid);
}

Gtk::Widget* blockWidget(const Block& b, const RichRenderContext& ctx, const TextStyle& inherited);

// An HTML details element: its summary as a tappable header, its content in the details
// wrapper, which shows it only while open and reports the change to an anchored list.
Gtk::Widget* htmlDetailsWidget(const HtmlDetailsBlock& d, const RichRenderContext& ctx,
                               const TextStyle& inherited) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->get_style_context()->add_class("rich-html-details");
  auto* wrapper =
      Gtk::make_managed<DetailsContentWrapper>(buildRichBlocks(d.children, ctx, inherited));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kListIndent);
  auto* arrow = Gtk::make_managed<Gtk::Label>("▸");
  row->pack_start(*arrow, Gtk::PACK_SHRINK);
  std::vector<Inline> summary = d.summary;
  if (summary.empty()) summary.push_back(TextRun{.text = kDefaultDetailsTitle});
  row->pack_start(*buildRunsLabel(summary, ctx, inherited), Gtk::PACK_EXPAND_WIDGET);
  auto* header = Gtk::make_managed<TapArea>([wrapper, arrow] {
    wrapper->setOpen(!wrapper->open());
    arrow->set_text(wrapper->open() ? "▾" : "▸");
  });
  header->add(*row);
  column->pack_start(*header, Gtk::PACK_SHRINK);
  column->pack_start(*wrapper, Gtk::PACK_SHRINK);
  if (d.open) {
    wrapper->setOpen(true);
    arrow->set_text("▾");
  }
  return column;
}

Gtk::Widget* listWidget(const ListBlock& list, const RichRenderContext& ctx,
                        const TextStyle& inherited) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (size_t i = 0; i < list.items.size(); ++i) {
    const std::string marker =
        list.ordered ? std::to_string(list.start + static_cast<int>(i)) + ". " : "• ";
    Blocks item = list.items[i];
    // The marker joins the item's first line, so both share one baseline and line height.
    if (!item.empty() && std::holds_alternative<Paragraph>(item.front().content)) {
      auto& first = std::get<Paragraph>(item.front().content);
      first.inlines.insert(first.inlines.begin(), TextRun{.text = marker});
    } else {
      Paragraph p{.tag = "p", .style = ctx.config.get("p").style};
      p.inlines.push_back(TextRun{.text = marker});
      item.insert(item.begin(), Block{std::move(p)});
    }
    Gtk::Widget* w = buildRichBlocks(item, ctx, inherited);
    w->set_margin_start(kListIndent);
    if (auto* box = dynamic_cast<Gtk::Box*>(w)) {
      auto children = box->get_children();
      if (!children.empty()) children.front()->set_margin_top(0);
      if (!children.empty()) children.back()->set_margin_bottom(0);
    }
    column->pack_start(*w, Gtk::PACK_SHRINK);
  }
  return column;
}

Gtk::Widget* quoteWidget(const QuoteBlock& q, const RichRenderContext& ctx,
                         const TextStyle& inherited) {
  const TagConfig& cfg = ctx.config.get("blockquote");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  if (cfg.bar) row->pack_start(*barWidget(*cfg.bar, cfg.barWidth), Gtk::PACK_SHRINK);
  Gtk::Widget* content = buildRichBlocks(q.children, ctx, inherited.merged(cfg.style));
  content->set_margin_start(static_cast<int>(cfg.padLeft));
  content->set_margin_top(static_cast<int>(cfg.padTop));
  content->set_margin_bottom(static_cast<int>(cfg.padBottom));
  row->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  setBlockMargins(*row, cfg.marginTop, cfg.marginBottom);
  return row;
}

Gtk::Widget* blockWidget(const Block& b, const RichRenderContext& ctx, const TextStyle& inherited) {
  return std::visit(
      [&](const auto& v) -> Gtk::Widget* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Paragraph>) {
          return paragraphWidget(v, ctx, inherited);
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          return buildCodeBlock(v, ctx);
        } else if constexpr (std::is_same_v<T, TableBlock>) {
          return tableWidget(v, ctx, inherited);
        } else if constexpr (std::is_same_v<T, RuleBlock>) {
          const TagConfig& cfg = ctx.config.get("hr");
          return lineWidget(cfg.bar.value_or(0x33000000), cfg.barWidth);
        } else if constexpr (std::is_same_v<T, QuoteBlock>) {
          return quoteWidget(v, ctx, inherited);
        } else if constexpr (std::is_same_v<T, ListBlock>) {
          return listWidget(v, ctx, inherited);
        } else if constexpr (std::is_same_v<T, GroupBlock>) {
          return buildRichBlocks(v.children, ctx, inherited);
        } else {
          return htmlDetailsWidget(v, ctx, inherited);
        }
      },
      b.content);
}

}  // namespace

Gtk::Label* buildRunsLabel(const std::vector<Inline>& inlines, const RichRenderContext& ctx,
                           const TextStyle& inherited) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  auto table = std::make_shared<LinkTable>();
  std::string markup;
  for (const Inline& in : inlines) {
    const auto* run = std::get_if<TextRun>(&in);
    if (!run) continue;
    const TextStyle style = inherited.merged(run->style);
    if (run->insideLink) {
      const std::string href = kLinkPrefix + std::to_string(table->links.size());
      table->links.push_back(*run);
      markup += linkMarkup(run->text, href, style);
    } else {
      markup += styledMarkup(run->text, style);
    }
  }
  label->set_markup(markup);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_selectable(ctx.selectable);
  if (!table->links.empty()) {
    auto onLink = ctx.onLink;
    label->signal_activate_link().connect(
        [table, onLink](const Glib::ustring& uri) {
          const std::string s = uri.raw();
          if (s.rfind(kLinkPrefix, 0) != 0) return true;
          const size_t i = std::stoul(s.substr(std::strlen(kLinkPrefix)));
          if (onLink && i < table->links.size()) onLink(table->links[i]);
          return true;
        },
        false);
  }
  return label;
}

Gtk::Widget* buildCodeBlock(const CodeBlock& code, const RichRenderContext& ctx) {
  const TagConfig& cfg = ctx.config.get("pre");
  const CodeTheme theme = cfg.theme.value_or(CodeTheme::a11yLight);
  const std::string language = code.language.empty() ? cfg.defaultLanguage : code.language;
  TextStyle base = cfg.style;
  base.monospace = true;
  // Untokenised code takes the brightness's text colour: a light theme's grey would not
  // be readable on the dark fill; tokens keep the theme's colours.
  if (ctx.config.dark && theme != CodeTheme::atomOneDark) base.color = ctx.config.textColor;
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(highlightedMarkup(code.code, language, theme, base));
  label->set_xalign(0);
  label->set_selectable(ctx.selectable);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_CHAR);
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class(boxClass(cfg));
  box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Widget* result = box;
  if (ctx.codeWrapper) {
    result = Gtk::make_managed<CodeBlockWrapper>(box, code.code, code.language, ctx.config.dark);
  }
  setBlockMargins(*result, cfg.marginTop, cfg.marginBottom);
  return result;
}

namespace {

Gtk::Widget* marginedBlock(const Block& b, const RichRenderContext& ctx,
                           const TextStyle& inherited) {
  Gtk::Widget* w = blockWidget(b, ctx, inherited);
  if (!w) return nullptr;
  // Boxes with margins of their own (quotes, code) keep theirs over the generator's.
  if (w->get_margin_top() == 0) w->set_margin_top(static_cast<int>(ctx.config.blockMargin));
  if (w->get_margin_bottom() == 0) {
    w->set_margin_bottom(static_cast<int>(ctx.config.blockMargin));
  }
  return w;
}

// Rough glyph advance per byte of UTF-8 text, in font sizes: a CJK character is three
// bytes about one size wide, a Latin letter one byte about half a size.
constexpr double kAdvancePerByte = 0.42;
constexpr double kDefaultLineHeight = 1.5;
constexpr double kCodeLineHeight = 1.4;
constexpr int kTableBarAndGap = 28;

double blockHeightGuess(const Block& b, const MarkdownConfig& config, double width,
                        const TextStyle& inherited);

double blocksHeightGuess(const Blocks& blocks, const MarkdownConfig& config, double width,
                         const TextStyle& inherited) {
  double sum = 0;
  for (const Block& b : blocks) sum += blockHeightGuess(b, config, width, inherited);
  return sum;
}

double textHeightGuess(const std::vector<Inline>& inlines, const TextStyle& style, double width) {
  const double size = style.size.value_or(14);
  const double line = size * style.lineHeight.value_or(kDefaultLineHeight);
  const double advance = static_cast<double>(plainText(inlines).size()) * size * kAdvancePerByte;
  return line * std::max(1.0, std::ceil(advance / std::max(1.0, width)));
}

double blockHeightGuess(const Block& b, const MarkdownConfig& config, double width,
                        const TextStyle& inherited) {
  const double margins = 2 * config.blockMargin;
  return std::visit(
      [&](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Paragraph>) {
          return margins + textHeightGuess(v.inlines, inherited.merged(v.style), width);
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          const TagConfig& cfg = config.get("pre");
          const double lines =
              1.0 + static_cast<double>(std::count(v.code.begin(), v.code.end(), '\n'));
          return cfg.marginTop + cfg.marginBottom + cfg.padTop + cfg.padBottom +
                 lines * cfg.style.size.value_or(16) * kCodeLineHeight;
        } else if constexpr (std::is_same_v<T, TableBlock>) {
          const TagConfig& cfg = config.get("table");
          const double row =
              inherited.size.value_or(14) * kDefaultLineHeight + 2 * cfg.cellPadV + 1;
          return margins + kTableBarAndGap + row * static_cast<double>(v.rows.size());
        } else if constexpr (std::is_same_v<T, RuleBlock>) {
          return margins + config.get("hr").barWidth;
        } else if constexpr (std::is_same_v<T, ListBlock>) {
          double sum = margins;
          for (const Blocks& item : v.items)
            sum += blocksHeightGuess(item, config, width, inherited);
          return sum;
        } else if constexpr (std::is_same_v<T, HtmlDetailsBlock>) {
          return margins + textHeightGuess(v.summary, inherited, width);
        } else {
          return margins + blocksHeightGuess(v.children, config, width, inherited);
        }
      },
      b.content);
}

}  // namespace

Gtk::Widget* buildRichBlocks(const Blocks& blocks, const RichRenderContext& ctx,
                             const TextStyle& inherited) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const Block& b : blocks) {
    if (Gtk::Widget* w = marginedBlock(b, ctx, inherited)) column->pack_start(*w, Gtk::PACK_SHRINK);
  }
  return column;
}

Gtk::Widget* buildRichDocument(const RichDocument& doc, const RichRenderContext& ctx) {
  TextStyle base{.color = ctx.config.textColor};
  return buildRichBlocks(doc.blocks, ctx, base);
}

Gtk::Widget* buildRichDocumentBlock(const Block& block, const RichRenderContext& ctx) {
  TextStyle base{.color = ctx.config.textColor};
  return marginedBlock(block, ctx, base);
}

int estimateRichBlockHeight(const Block& block, const MarkdownConfig& config, int width) {
  TextStyle base{.color = config.textColor};
  return static_cast<int>(
      std::ceil(blockHeightGuess(block, config, width, base.merged(config.get("p").style))));
}

}  // namespace ui
