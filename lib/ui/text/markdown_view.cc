#include "ui/text/markdown_view.h"

#include <gtkmm/label.h>

#include <exception>

#include "core/async/worker.h"
#include "core/log/log.h"
#include "ui/images/markdown_image.h"
#include "ui/text/block_selection.h"
#include "ui/text/lazy_blocks.h"
#include "ui/text/markdown_parse.h"

namespace ui {

namespace {

constexpr size_t kLanguagePrefixLength = 9;  // "language-"

ImageBuilder& imageFactory() {
  static ImageBuilder f;
  return f;
}

}  // namespace

void setMarkdownImageFactory(ImageBuilder factory) { imageFactory() = std::move(factory); }

Gtk::Widget* markdownImageNode(const ImageInline& image) {
  if (imageFactory()) return imageFactory()(image);
  return Gtk::make_managed<MarkdownImage>(image.src, image.alt, image.width, image.height,
                                          image.insideLink);
}

std::string markdownViewLanguage(const std::string& classAttribute) {
  if (classAttribute.empty()) return "c";
  return classAttribute.size() > kLanguagePrefixLength
             ? classAttribute.substr(kLanguagePrefixLength)
             : std::string();
}

LazyBlocks* showRichDocument(Gtk::Box& host, std::shared_ptr<const RichDocument> doc,
                             const RichRenderContext& ctx, BlockSelection& selection, bool lazy) {
  if (!lazy) {
    Gtk::Widget* column = buildRichDocument(*doc, ctx);
    host.pack_start(*column, Gtk::PACK_SHRINK);
    column->show_all();
    selection.adopt(0, *column);
    return nullptr;
  }
  auto* column = Gtk::make_managed<LazyBlocks>(
      doc->blocks.size(),
      [doc, ctx](size_t i) { return buildRichDocumentBlock(doc->blocks[i], ctx); },
      [doc, config = ctx.config](size_t i, int width) {
        return estimateRichBlockHeight(doc->blocks[i], config, width);
      });
  column->signalBuilt().connect(
      [&selection](size_t i, Gtk::Widget& block) { selection.adopt(i, block); });
  host.pack_start(*column, Gtk::PACK_SHRINK);
  column->show();
  return column;
}

namespace {

core::Task<void> parseMarkdownOffLoop(std::weak_ptr<bool> alive, std::string markdown,
                                      MarkdownConfig config,
                                      std::function<void(RichDocument)> done) {
  RichDocument doc;
  // The job is a named local: a temporary in a co_await expression is not safe here.
  auto job = [markdown = std::move(markdown), config = std::move(config)] {
    return parseMarkdown(markdown, config);
  };
  try {
    core::Task<RichDocument> parsing = core::runOnWorker(std::move(job));
    doc = co_await std::move(parsing);
  } catch (const std::exception& e) {
    core::appLog(std::string("markdown: ") + e.what());
  }
  auto live = alive.lock();
  if (live && *live) done(std::move(doc));
}

}  // namespace

MarkdownBody::MarkdownBody(const std::string& markdown, bool dark, LinkHandler onLink)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      doc_(std::make_shared<RichDocument>()),
      selection_(std::make_unique<BlockSelection>()) {
  RichRenderContext ctx{.config = appMarkdownConfig(dark)};
  ctx.onLink = [onLink](const TextRun& link) {
    if (onLink) {
      onLink(link.link);
    } else {
      openLinkHook(link.link);
    }
  };
  ctx.image = markdownImageNode;
  ctx.selectable = true;
  Gtk::Box::show();
  if (markdown.size() < kLongRichTextBytes) {
    doc_ = std::make_shared<RichDocument>(parseMarkdown(markdown, ctx.config));
    showDocument(ctx, false);
    return;
  }
  MarkdownConfig config = ctx.config;
  parseMarkdownOffLoop(alive_, markdown, std::move(config), [this, ctx](RichDocument doc) {
    doc_ = std::make_shared<RichDocument>(std::move(doc));
    showDocument(ctx, true);
  }).detach();
}

MarkdownBody::~MarkdownBody() {
  *alive_ = false;
  // The blocks go before the selection that watches their labels (unless GTK has
  // destroyed this box and its children already).
  if (gobj()) {
    for (Gtk::Widget* child : get_children()) gtk_widget_destroy(child->gobj());
  }
}

void MarkdownBody::showDocument(const RichRenderContext& ctx, bool lazy) {
  lazy_ = showRichDocument(*this, doc_, ctx, *selection_, lazy);
  ready_ = true;
  ready_signal_.emit();
}

MarkdownView::MarkdownView(const std::string& markdown, bool dark, TapLink onTapLink)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  RichRenderContext ctx{.config = simpleMarkdownConfig(dark)};
  doc_ = parseMarkdown(markdown, ctx.config);
  // The code element builder takes the language from the element's class attribute, which
  // the parser writes as "language-" followed by the fence's first word.
  for (Block& b : doc_.blocks) {
    if (auto* code = std::get_if<CodeBlock>(&b.content)) {
      code->language =
          markdownViewLanguage(code->language.empty() ? "" : "language-" + code->language);
    }
  }
  ctx.onLink = [onTapLink](const TextRun& link) {
    if (onTapLink) onTapLink(link.text, link.link, link.linkTitle);
  };
  ctx.codeWrapper = false;
  ctx.tableWrapper = false;
  ctx.selectable = false;
  pack_start(*buildRichDocument(doc_, ctx), Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace ui
