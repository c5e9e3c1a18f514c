#include "ui/text/markdown_view.h"

#include <gtkmm/label.h>

#include "ui/images/markdown_image.h"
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

MarkdownBody::MarkdownBody(const std::string& markdown, bool dark, LinkHandler onLink)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  RichRenderContext ctx{.config = appMarkdownConfig(dark)};
  doc_ = parseMarkdown(markdown, ctx.config);
  ctx.onLink = [onLink](const TextRun& link) {
    if (onLink) {
      onLink(link.link);
    } else {
      openLinkHook(link.link);
    }
  };
  ctx.image = markdownImageNode;
  ctx.selectable = true;
  pack_start(*buildRichDocument(doc_, ctx), Gtk::PACK_SHRINK);
  show_all();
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
