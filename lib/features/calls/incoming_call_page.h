// IncomingCallPage: the callee's side of a one-to-one call, opened from the call banner. It
// prepares the session from the caller's offer at once and answers on "接听" through
// v1/live/join once the preparation is done (InCallPage then takes its place); "拒绝", or
// the caller's cancel or hang-up, end it. The logic lives in IncomingCall, shared with the
// manager's callbacks; the page's widgets are released when it leaves. Main loop only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "core/proto/enums.pb.h"
#include "features/calls/incoming_call_args.h"
#include "core/state/subscription.h"
#include "features/calls/in_call_page.h"

namespace calls {

class IncomingCall;

class IncomingCallPage : public Gtk::EventBox {
 public:
  explicit IncomingCallPage(IncomingCallArgs args);
  ~IncomingCallPage() override;

  IncomingCall& call() { return *call_; }
  void rebuild();

 private:
  std::shared_ptr<IncomingCall> call_;
  std::unique_ptr<Gtk::Widget> layers_;
};

class IncomingCall : public std::enable_shared_from_this<IncomingCall> {
 public:
  enum class Preparation { Running, Ready, Failed };

  explicit IncomingCall(IncomingCallArgs args) : args_(std::move(args)) {}

  const IncomingCallArgs& args() const { return args_; }
  bool cameraFlag() const { return camera_; }
  const SessionPtr& session() const { return session_; }
  Preparation preparation() const { return preparation_; }
  const RendererPtr& localRenderer() const { return local_; }

  void open(IncomingCallPage& page);
  void close();
  IncomingCallPage* page() const { return page_; }

  core::Task<void> prepareIncomingSession();
  void answerIncomingCall();  // "接听"
  void refuseIncomingCall();  // "拒绝"
  void onIncomingCallEvent(const proto::LiveMessage& message);
  void toggleCamera();

 private:
  core::Task<void> join();
  core::Task<void> giveUp();
  void releaseIncomingMedia();
  void leave();
  void rebuildPage();

  IncomingCallArgs args_;
  bool camera_ = true;
  PeerSessionManager* manager_ = nullptr;
  SessionPtr session_;
  Preparation preparation_ = Preparation::Running;
  bool answerWaiting_ = false;  // "接听" came before the preparation ended
  bool answering_ = false;
  RendererPtr local_ = std::make_shared<core::rtc::VideoRenderer>();
  RendererPtr remote_ = std::make_shared<core::rtc::VideoRenderer>();
  IncomingCallPage* page_ = nullptr;
  bool ended_ = false;
  core::Subscription liveSub_;
};

}  // namespace calls
