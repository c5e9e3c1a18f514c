/*
 * Builds the style text for the coin and membership pages and registers it under one name. Widgets
 * opt in by style class, so a class name here has to match the one given to add_class exactly.
 * Colours written as @name are looked up by GTK, so the text itself does not depend on the palette
 * passed in.
 */
#include "features/me/views/coin_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace me {

namespace {

std::string coinPagesCss(const ui::AppPalette&) {
  std::string css;
  css += ".coin-page { background-color: @surface; }\n";
  // These violets are literal colours, as is the white title below, so the bar looks the same
  // under any palette.
  css +=
      ".coin-title-bar { background-image: linear-gradient(to right, #8B5CF6, #A78BFA);"
      " padding: 15px 0; }\n";
  css += ".coin-title-bar label { color: #FFFFFF; font-size: 16px; font-weight: 600; }\n";
  css += ".coin-row { padding: 12px 15px; }\n";
  css += ".coin-reason { font-size: 14px; color: @textPrimary; }\n";
  css += ".coin-grey { font-size: 12px; color: @textHint; }\n";
  css += ".coin-amount { font-size: 18px; font-weight: 600; color: @textPrimary; }\n";
  css += ".coin-unit { font-size: 12px; color: @textPrimary; }\n";
  // The class sits on the box around amount and unit, so adding it once colours both. Two classes
  // in the selector outrank the single-class colours above, and removing coin-gain brings
  // @textPrimary back.
  css += ".coin-gain .coin-amount, .coin-gain .coin-unit { color: #DC2626; }\n";
  // The divider is an empty box, so without min-height it would have no height to paint. Its side
  // margins match the 15px side padding of coin-row.
  css += ".coin-divider { background-color: @separator; min-height: 1px; margin: 0 15px; }\n";
  css += ".coin-orders { padding: 15px; }\n";
  css += ".coin-order { background-color: @background; border-radius: 4px; padding: 10px; }\n";
  css += ".coin-order-image { background-color: @borderLight; border-radius: 4px; }\n";
  css += ".coin-order-name { font-size: 14px; color: @textPrimary; }\n";
  css += ".coin-order-paid { font-size: 12px; color: @textPrimary; }\n";
  css += ".coin-empty { font-size: 14px; color: @textHint; }\n";
  css += ".coin-placeholder label { color: @textHint; font-size: 14px; }\n";
  // Membership.
  css += ".vip-header { padding: 0 20px; border-bottom: 1px solid @borderLight; }\n";
  css += ".vip-nickname { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  css += ".vip-state { font-size: 12px; color: @textSecondary; }\n";
  // background-image is cleared because a theme's button gradient would be painted over
  // background-color.
  css +=
      "button.vip-action { background-image: none; background-color: @primary;"
      " border: none; border-radius: 17px; box-shadow: none; }\n";
  css += "button.vip-action label { color: #FFFFFF; font-size: 14px; font-weight: 600; }\n";
  css += ".vip-body { padding: 20px; }\n";
  css +=
      ".vip-plan { background-color: @surface; border-radius: 10px; padding: 14px;"
      " border: 1px solid @border; box-shadow: 0 2px 6px alpha(@border, 0.8); }\n";
  // Adds to .vip-plan and replaces just the border colour and shadow, so selecting a plan does not
  // change its size.
  css +=
      ".vip-plan.selected { border-color: @primary;"
      " box-shadow: 0 2px 10px alpha(@primary, 0.45); }\n";
  css += ".vip-plan-name { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
  css += ".vip-price { font-size: 28px; font-weight: 600; color: @primary; }\n";
  css += ".vip-price-unit { font-size: 12px; color: @primary; }\n";
  css += ".vip-price-original { font-size: 12px; color: @textHint; }\n";
  css += ".vip-plan-rule { background-color: @borderLight; min-height: 1px; }\n";
  css += ".vip-plan-desc { font-size: 12px; color: @textSecondary; }\n";
  css += ".vip-plan-check { color: @primary; }\n";
  // The radius of 20px is half the 40px minimum sides, which with no padding rounds the button to
  // a near circle.
  css +=
      "button.vip-arrow { background-image: none; background-color: alpha(@surface, 0.92);"
      " border-radius: 20px; border: 1px solid @border; box-shadow: 0 1px 4px alpha(black, 0.2);"
      " padding: 0; min-width: 40px; min-height: 40px; }\n";
  css += "button.vip-arrow image { color: @textPrimary; }\n";
  css += ".vip-section-title { font-size: 15px; font-weight: 600; color: @textHeading; }\n";
  css += ".vip-section-rule { background-color: @border; min-height: 1px; min-width: 40px; }\n";
  css +=
      ".vip-benefit { background-color: alpha(@primary, 0.08); border-radius: 10px;"
      " padding: 10px; }\n";
  css += ".vip-benefit-name { font-size: 16px; font-weight: bold; color: @textPrimary; }\n";
  css += ".vip-benefit-desc { font-size: 14px; color: @textSecondary; }\n";
  css += ".vip-benefit-more { font-size: 14px; color: @textHint; }\n";
  return css;
}

}  // namespace

void ensureCoinCss() { ui::ensureKitCss("me-coin-pages", coinPagesCss); }

}  // namespace me
