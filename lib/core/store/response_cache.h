// The response cache: the last full answer of a large list request is kept in cache_hash,
// and the request sends that answer's hash, so the server can reply "unchanged" with an
// empty list.
//
//   proto::ConversationListResponse list = co_await
//   core::fetchCached(core::kConversationListCache);
//
// One round: read the stored bytes, send only their hash, then
// - an answer with a non-empty list is stored (one row per key) and returned;
// - an answer with an empty list is the real empty list only when it carries a non-empty
//   hash that differs from the one sent; it is stored and returned;
// - any other answer, and a failed request, returns the stored answer.
// A stored answer that cannot be read or parsed counts as nothing stored (logged): the
// request still goes out with an empty hash and its answer replaces the row. Without an open
// database the round is a plain request. Nothing is stored once the session generation has
// changed since the round began, and the stored answer of an earlier session is never
// returned (an empty response instead), so a sign-out in the middle cannot carry one
// account's lists into the next. Parsing and storing run off the main loop; the store is not
// waited for. The round never throws.
//
// A list that must not stay empty while the server is slow takes the stored answer first:
//
//   auto round = co_await core::fetchCachedFirst(core::kConversationListCache,
//                                                [](const auto& stored) { show(stored); });
//   if (!round.stored) show(round.response);
//
// onStored runs on the main loop before the request goes out, only when something is stored
// for this session; round.stored says that the round ended in the stored answer (unchanged,
// or the request failed; an empty response when nothing was stored).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/async/task.h"

namespace google::protobuf {
class MessageLite;
}

namespace core {

// A cached list request: its cache key, its path on the Protocol Buffers client and the size
// of the answer's list. Request must have `hash`; Response `hash` and the list.
template <class Request, class Response>
struct CachedEndpoint {
  const char* key;
  const char* path;
  int (Response::*listSize)() const;
};

// The outcome of a round: the answer to show, and whether it is the stored one.
template <class Response>
struct CachedRound {
  Response response;
  bool stored = false;
};

namespace detail {

std::int64_t cacheGeneration();
bool cacheAvailable();
// Fills `into` with the stored answer of `key`, on the database thread; leaves it empty when
// nothing is stored, the read fails or the bytes do not parse (the last two logged).
Task<void> readCachedAnswer(std::string key, std::shared_ptr<google::protobuf::MessageLite> into);
// Posts `body` and parses the answer into `into` on a worker thread. The answer's bytes, or
// none when the request or the parse failed (logged through logApiError).
Task<std::optional<std::string>> requestAnswer(std::string path, std::string body,
                                               std::shared_ptr<google::protobuf::MessageLite> into);
// Queues storing `bytes` as the one row of `key`; not waited for, failures logged.
void storeAnswer(std::string key, std::string bytes);
// Drops the reference on a worker thread: tearing down a large message is not the UI's job.
void releaseOffLoop(std::shared_ptr<const void> message);

}  // namespace detail

template <class Request, class Response>
Task<CachedRound<Response>> fetchCachedFirst(
    CachedEndpoint<Request, Response> endpoint,
    std::type_identity_t<std::function<void(const Response&)>> onStored) {
  const std::int64_t generation = detail::cacheGeneration();
  const bool useCache = detail::cacheAvailable();
  auto cached = std::make_shared<Response>();
  if (useCache) {
    std::string key = endpoint.key;
    std::shared_ptr<google::protobuf::MessageLite> into = cached;
    co_await detail::readCachedAnswer(std::move(key), std::move(into));
  }
  if (detail::cacheGeneration() != generation) {
    detail::releaseOffLoop(std::move(cached));
    cached = std::make_shared<Response>();
  }
  if (onStored && cached->ByteSizeLong() > 0) onStored(*cached);

  const std::string sentHash = cached->hash();
  auto answer = std::make_shared<Response>();
  std::optional<std::string> bytes;
  {
    Request request;
    request.set_hash(sentHash);
    std::string path = endpoint.path;
    std::string body = request.SerializeAsString();
    std::shared_ptr<google::protobuf::MessageLite> into = answer;
    bytes = co_await detail::requestAnswer(std::move(path), std::move(body), std::move(into));
  }

  const bool current = detail::cacheGeneration() == generation;
  const bool fresh = bytes && (((*answer).*endpoint.listSize)() > 0 ||
                               (!answer->hash().empty() && answer->hash() != sentHash));
  CachedRound<Response> round;
  if (!fresh) {
    if (current) {
      round.response = std::move(*cached);
      round.stored = true;
    } else {
      detail::releaseOffLoop(std::move(cached));
    }
    co_return round;
  }
  if (current && useCache) detail::storeAnswer(endpoint.key, std::move(*bytes));
  detail::releaseOffLoop(std::move(cached));
  round.response = std::move(*answer);
  co_return round;
}

template <class Request, class Response>
Task<Response> fetchCached(CachedEndpoint<Request, Response> endpoint) {
  auto first = fetchCachedFirst(endpoint, nullptr);
  CachedRound<Response> round = co_await std::move(first);
  co_return std::move(round.response);
}

}  // namespace core
