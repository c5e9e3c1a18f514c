/*
 * Sorts a finished page request into dropped, refused or accepted, telling the pager of a failure
 * but leaving the accepted rows and the pager.applied call to the caller.
 */
#include "features/community/paged_answer.h"

#include "app/toast/toast.h"
#include "core/log/log.h"

namespace community {

PagedAnswer takePagedAnswer(ListPager& pager, const ListPager::Ticket& ticket,
                            const std::exception_ptr& failure, const std::string& text,
                            std::string_view failureLog) {
  PagedAnswer out;
  if (!pager.accepts(ticket)) return out;
  // Set ahead of the checks so that both failing returns report refused.
  out.state = PagedAnswerState::refused;
  if (failure) {
    core::appLog(std::string(failureLog) + core::describeError(failure));
    pager.failed(ticket);
    return out;
  }
  out.answer = decodeCommunityAnswer(text);
  if (!out.answer.ok()) {
    if (!out.answer.msg.empty()) app::showToast(out.answer.msg);
    pager.failed(ticket);
    return out;
  }
  out.state = PagedAnswerState::accepted;
  return out;
}

}  // namespace community
