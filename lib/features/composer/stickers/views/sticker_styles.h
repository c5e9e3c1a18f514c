// The styles of the sticker dialogs. Each view brings its own in before it is first built;
// start-up registers them all at once, before the stylesheet is loaded, so that opening a
// dialog does not reload the stylesheet.
#pragma once

namespace composer {

void ensureStickerGridCss();
void ensurePreviewCss();
void ensureManagerCss();
void ensureEditorCss();
void ensureNameDialogCss();

inline void registerStickerStyles() {
  ensureStickerGridCss();
  ensurePreviewCss();
  ensureManagerCss();
  ensureEditorCss();
  ensureNameDialogCss();
}

}  // namespace composer
