/*
 * Fetches the user's saved stickers into a notifier and runs the pin and delete requests against
 * them. Both actions pass their request to runExpressionAction, which shows the result and, on
 * success, starts a fresh load instead of editing the list in place. The loaded list becomes the
 * notifier's state, which setHovered also replaces whenever a hover flag changes. The install
 * function connects the reload to the sticker dialog and drops the holders at sign-out.
 */
#include "features/composer/stickers/custom_stickers.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "app/app_container.h"
#include "app/nav/session_reset.h"
#include "app/toast/toast.h"
#include "core/api/quiet_post.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/sticker_message_dialog.h"
#include "features/composer/stickers/sticker_packs.h"

namespace composer {

namespace {

nlohmann::ordered_json expressionIdBody(std::int64_t id) {
  nlohmann::ordered_json body;
  body["id"] = id;
  return body;
}

// The shared answer handling of "置顶" and "删除".
core::Task<void> runExpressionAction(core::Container& container, core::Task<std::string> request,
                                     const char* done, const char* what) {
  core::Container* c = &container;
  // Noted before the wait so that the answer can be matched to the session that asked for it.
  const std::int64_t generation = core::sessionGeneration;
  const std::string body = co_await std::move(request);
  // An answer that arrives after the session changed is dropped: it neither toasts nor reloads the
  // list of the next session.
  if (core::sessionGeneration != generation) co_return;
  const auto answer = core::parseJson(body);
  // The empty body of a failed request ends here, as does JSON of another shape, so the find below
  // runs on an object.
  if (!answer.is_object()) {
    core::appLog(std::string("custom sticker ") + what + ": no answer");
    co_return;
  }
  // A refusal without a string msg still toasts, with an empty text.
  if (core::answerCode(answer) != 1) {
    const auto msg = answer.find("msg");
    app::showToast(msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "");
    co_return;
  }
  app::showToast(done);
  // The list is fetched again so that the new order or the removal comes from the server; nobody
  // waits for it.
  c->get(customStickersProvider)->startReload();
}

}  // namespace

const core::Provider<CustomStickerListNotifier> customStickersProvider{
    "customStickersProvider",
    [](core::Container&) { return core::makeHolder<CustomStickerListNotifier>(); }};

const core::Provider<core::StateHolder<std::int64_t>> hoveredPackStickerProvider =
    core::stateProvider("hoveredPackStickerProvider", std::int64_t{0});

core::Task<std::string> listExpressions() {
  return core::postJsonOrEmpty(kExpressionListPath, nlohmann::ordered_json::object());
}

core::Task<std::string> toppingExpression(std::int64_t id) {
  return core::postJsonOrEmpty(kExpressionToppingPath, expressionIdBody(id));
}

core::Task<std::string> deleteExpression(std::int64_t id) {
  return core::postJsonOrEmpty(kExpressionDeletePath, expressionIdBody(id));
}

CustomStickerListNotifier::CustomStickerListNotifier()
    : Notifier(CustomStickerList{}, "custom sticker list disposed") {}

core::Task<void> CustomStickerListNotifier::reloadExpressions() {
  auto request = listExpressions();
  const std::string body = co_await std::move(request);
  // The notifier may have been discarded during the wait, so its state must not be touched before
  // this check.
  if (disposed()) co_return;
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::answerCode(answer) != 1) {
      app::showToast(kStickerNetworkError);
      co_return;
    }
    CustomStickerList list;
    // at() and get() throw on a missing or mistyped field. Since the records gather in a local
    // list, one bad record discards the whole answer and the state never holds half of it.
    for (const auto& record : answer.at("data").at("expression")) {
      CustomSticker sticker;
      sticker.id = record.at("id").get<std::int64_t>();
      sticker.url = record.at("url").get<std::string>();
      list.push_back(std::move(sticker));
    }
    setState(std::move(list));
  } catch (const std::exception& e) {
    core::appLog(std::string("custom sticker list error: ") + e.what());
  }
}

void CustomStickerListNotifier::startReload() { spawn(reloadExpressions()); }

void CustomStickerListNotifier::setHovered(std::int64_t id, bool hovered) {
  // Edits a copy and publishes it whole. An unknown id changes no flag, and the list is still set
  // again.
  CustomStickerList next = state();
  for (CustomSticker& s : next) {
    if (s.id == id) s.hovered = hovered;
  }
  setState(std::move(next));
}

core::Task<void> pinCustomSticker(core::Container& container, std::int64_t id) {
  return runExpressionAction(container, toppingExpression(id), kExpressionPinned, "pin");
}

core::Task<void> deleteCustomSticker(core::Container& container, std::int64_t id) {
  return runExpressionAction(container, deleteExpression(id), kExpressionDeleted, "delete");
}

void installCustomStickers() {
  // The notifier is looked up at each call rather than captured, because the sign-out step below
  // discards it and a kept pointer would go stale.
  chat::expressionSlots().reloadExpressions = [] {
    app::appContainer().get(customStickersProvider)->startReload();
  };
  app::addSessionResetStep(app::SessionResetStage::stickers, [](core::Container& c) {
    c.discard(customStickersProvider);
    // Nothing is under the pointer once the panel is gone.
    c.discard(hoveredPackStickerProvider);
  });
}

}  // namespace composer
