// Sticker pack answers: the list of packs as the service answers it, read as the list holder
// reads it (a record that does not fit throws a JSON error, which the holder logs), and the
// sort order sent back: one entry per pack, the first sorted highest.
#include "features/composer/stickers/sticker_packs.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/text/json_text.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  std::optional<composer::StickerPackList> read;
  try {
    read = composer::readStickerPackList(text);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  if (!read) return 0;
  const composer::StickerPackList& packs = *read;
  for (const auto& pack : packs) {
    fuzz::check(pack.cover.empty() || !pack.stickers.empty(), "a cover without a sticker");
    (void)composer::isOwnStickerPack(pack);
  }
  const nlohmann::json order = core::parseJson(composer::sortArrayText(packs));
  fuzz::check(order.is_array() && order.size() == packs.size(), "a sort order of other length");
  if (!packs.empty()) {
    fuzz::check(order[0]["sort"] == std::to_string(packs.size()),
                "the first pack not sorted highest");
  }
  return 0;
}
