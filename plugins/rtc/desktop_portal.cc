/*
 * Opens screen casts through the desktop portal on the session bus and hands them out as PipeWire
 * streams. An opening first reads what the portal offers, then runs a Flow through its requests,
 * where the Response to one starts the next, and ends with a PortalCast that owns the descriptor
 * and the session. The portal keeps running flows in flows_, and replies find them through weak
 * pointers. Replies that come after the portal object is gone are dropped by way of alive_. Until
 * a cast takes the session over, the flow has to close it.
 */
#include "plugins/rtc/desktop_portal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace plugins::rtc {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
// These ids name a kind of source, not one screen or window: sources() gives them out and open()
// maps them back through kindOf().
constexpr char kPortalScreen[] = "portal:screen";
constexpr char kPortalWindow[] = "portal:window";
// The source types are bits: they are tested against the portal's AvailableSourceTypes mask and
// sent back as "types".
constexpr std::uint32_t kMonitorType = 1;
constexpr std::uint32_t kWindowType = 2;
constexpr std::uint32_t kEmbeddedCursor = 2;
// Each call; the Start dialog's wait for the user is its Response, without a limit.
constexpr int kPortalCallTimeoutMs = 10000;

// 0 stands for an id that is not the portal's; isPortalSource() and open() rely on it.
std::uint32_t kindOf(const std::string& sourceId) {
  if (sourceId == kPortalScreen) return kMonitorType;
  if (sourceId == kPortalWindow) return kWindowType;
  return 0;
}

std::string messageOf(GError* error) { return error && error->message ? error->message : ""; }

// Does nothing without a session, so a flow can end at any stage, before CreateSession has
// answered or after a cast took the session.
void closeSession(GDBusConnection* bus, const std::string& session) {
  if (!bus || session.empty()) return;
  // With a callback the call holds the connection until it is answered: the session bus
  // connection goes with its last reference, and a call without one could be lost with it.
  g_dbus_connection_call(
      bus, kPortalName, session.c_str(), kSession, "Close", nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // The result has to be collected to free the reply; a failed Close is ignored, as nobody
        // waits for it.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) g_variant_unref(reply);
      },
      nullptr);
}

// An answer to one call: the reply (null on failure), its fds, and the error text.
using Answer = std::function<void(GVariant* reply, GUnixFDList* fds, std::string why)>;

struct CallData {
  std::weak_ptr<bool> alive;
  Answer answer;
};

// Calls a method of the portal; the answer is dropped once `alive` is gone.
void portalCall(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                GVariant* parameters, const char* replyType, GCancellable* cancel,
                const std::shared_ptr<bool>& alive, Answer answer) {
  // The call takes over `parameters` when it is floating, as fresh g_variant_new values are, so
  // callers do not release them.
  g_dbus_connection_call_with_unix_fd_list(
      bus, kPortalName, path, interface, method, parameters,
      replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, kPortalCallTimeoutMs,
      nullptr, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the CallData back into an owner, so it is freed on every path, also when the
        // answer is dropped.
        std::unique_ptr<CallData> call(static_cast<CallData*>(data));
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        // Finishing comes before the alive check: a late or cancelled call must still hand over
        // its reply, descriptors and error to be released below.
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                          &fds, result, &error);
        // The answer only borrows the reply and the fd list. Both are released right after it
        // returns, so anything kept longer must be copied or referenced inside it.
        if (call->alive.lock()) call->answer(reply, fds, messageOf(error));
        if (reply) g_variant_unref(reply);
        if (fds) g_object_unref(fds);
        g_clear_error(&error);
      },
      new CallData{alive, std::move(answer)});
}

// A missing key, or one of another type, leaves 0, which the callers' bit tests read as "nothing
// offered".
std::uint32_t uintOf(GVariant* map, const char* key) {
  std::uint32_t value = 0;
  if (map) g_variant_lookup(map, key, "u", &value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------

PortalCast::PortalCast(GDBusConnection* bus, std::string session, int fd, std::uint32_t node)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      session_(std::move(session)),
      fd_(fd),
      node_(node) {}

// The cast is the sole owner of its descriptor and session. The connection is released last
// because closing the session still needs it.
PortalCast::~PortalCast() {
  if (fd_ >= 0) close(fd_);
  closeSession(bus_, session_);
  g_object_unref(bus_);
}

std::string portalSourceDescription(const PortalCast& cast, int frameRate) {
  // A still screen sends no frames: the last one is repeated every second. Frames are
  // stamped as they arrive, as a cast's own times may be missing.
  std::string source = "pipewiresrc fd=" + std::to_string(cast.fd()) +
                       " path=" + std::to_string(cast.node()) +
                       " keepalive-time=1000 do-timestamp=true";
  // With drop-only, frames above the rate are dropped and none are added: 30 gives max-rate=30,
  // while a slower cast keeps its own pace.
  if (frameRate > 0) {
    source += " ! videorate drop-only=true max-rate=" + std::to_string(frameRate);
  }
  return source;
}

// ---------------------------------------------------------------------------------------

// One opening: CreateSession, SelectSources and Start, each a request whose Response signal
// carries its result, then OpenPipeWireRemote.
struct DesktopPortal::Flow : std::enable_shared_from_this<Flow> {
  // A plain pointer: the owner's destructor drops its flows and resets alive_, so no later reply
  // gets to use it.
  DesktopPortal* owner = nullptr;
  GDBusConnection* bus = nullptr;
  std::uint32_t types = 0;
  Opened done;
  // Set while this flow has a session to close; empty before CreateSession answers and once a cast
  // or finish() has dealt with it.
  std::string session;
  guint subscription = 0;
  std::string watching;  // the request path subscribed to
  // The step to run on the next Response. It usually holds the flow itself, a cycle that finish()
  // or the portal's destructor breaks.
  std::function<void(GVariant* results)> onResponse;

  ~Flow() {
    unsubscribe();
    if (bus) g_object_unref(bus);
  }

  void unsubscribe() {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
  }

  // Ends the flow: the cast goes to its caller, or the session is closed.
  void finish(std::shared_ptr<PortalCast> cast, std::string why) {
    // Clearing onResponse and leaving flows_ may drop the last other references, so this one keeps
    // the flow alive to the end of the function.
    auto self = shared_from_this();
    unsubscribe();
    onResponse = nullptr;  // its steps hold the flow
    if (!cast) closeSession(bus, session);
    session.clear();
    owner->flows_.erase(self);
    // The callback is moved out and called last, when the flow is already out of flows_ and the
    // owner is no longer needed here.
    Opened callback = std::move(done);
    callback(std::move(cast), std::move(why));
  }

  // Uses the owner's cancellable and alive_, so destroying the portal cancels the call and
  // silences its answer.
  void call(const char* method, GVariant* parameters, const char* replyType, Answer answer) {
    portalCall(bus, kPortalPath, kScreenCast, method, parameters, replyType, owner->cancel_,
               owner->alive_, std::move(answer));
  }

  // Replaces the former subscription, so a flow listens to one request path at a time. The signal
  // holds the flow weakly, and the weak pointer is deleted along with the subscription.
  void subscribe(const std::string& path) {
    unsubscribe();
    watching = path;
    subscription = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          // The strong reference lasts for the whole handler, as finish() below may remove the
          // flow from its owner.
          auto flow = static_cast<std::weak_ptr<Flow>*>(data)->lock();
          if (!flow || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
          std::uint32_t code = 2;
          GVariant* results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &code, &results);
          // Must come before the next step: that step subscribes to its own request, and
          // unsubscribing afterwards would remove the new subscription.
          flow->unsubscribe();
          if (code == 0) {
            // Moved out first because the step usually calls request(), which assigns onResponse;
            // otherwise the function would be replaced while it runs.
            auto next = std::move(flow->onResponse);
            next(results);
          } else {
            // Code 1 is reported as the user's cancelling, any other non-zero code as a refusal.
            // Both end the flow and close its session.
            flow->finish(nullptr, code == 1 ? "the screen cast was cancelled"
                                            : "the desktop portal refused the screen cast");
          }
          g_variant_unref(results);
        },
        new std::weak_ptr<Flow>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<Flow>*>(data); });
  }

  // A request of the Request/Response pattern: the Response is subscribed to before the
  // call, on the path that the handle token gives.
  void request(const char* method, const std::string& token, GVariant* parameters,
               std::function<void(GVariant* results)> next) {
    // The path is built from the connection's unique name without its colon and with dots as
    // underscores: ":1.42" and token "larkbay7_create" give
    // "/org/freedesktop/portal/desktop/request/1_42/larkbay7_create".
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string expected = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    // A Response sent before the call's own reply is handled would be missed if the subscription
    // waited for the returned handle.
    subscribe(expected);
    onResponse = std::move(next);
    std::weak_ptr<Flow> weak = weak_from_this();
    call(method, parameters, "(o)",
         [weak, expected, method](GVariant* reply, GUnixFDList*, std::string why) {
           auto flow = weak.lock();
           if (!flow) return;
           if (!reply) return flow->finish(nullptr, std::string(method) + " failed: " + why);
           // The handle points into the reply and is valid only inside this callback; subscribe()
           // makes its own copy.
           const gchar* handle = nullptr;
           g_variant_get(reply, "(&o)", &handle);
           // A portal that does not use the token answers on the path it returned.
           if (expected != handle && flow->subscription && flow->watching == expected) {
             // Reached only while this request's Response is still awaited. If it has already
             // come, the flow may be listening for the next request, and subscribing here would
             // take that away.
             flow->subscribe(handle);
           }
         });
  }

  // Returns a floating dictionary that the enclosing g_variant_new takes over, along with the
  // values in `more`. The token must be the one given to request(), or the expected path will not
  // match.
  static GVariant* options(const std::string& token, std::map<std::string, GVariant*> more = {}) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    for (auto& [key, value] : more) g_variant_builder_add(&b, "{sv}", key.c_str(), value);
    return g_variant_builder_end(&b);
  }

  // One number names the whole opening: 3 gives the session token "larkbay3" and the request
  // tokens "larkbay3_create", "larkbay3_select" and "larkbay3_start", so each request has its own
  // path.
  void start(std::uint32_t cursorModes, std::uint32_t tokenBase) {
    const std::string t = "larkbay" + std::to_string(tokenBase);
    auto self = shared_from_this();
    request("CreateSession", t + "_create",
            g_variant_new("(@a{sv})", options(t + "_create", {{"session_handle_token",
                                                               g_variant_new_string(t.c_str())}})),
            [self, t, cursorModes](GVariant* results) {
              const gchar* handle = nullptr;
              // The handle is accepted as a string or as an object path; either way it only points
              // into `results`.
              if (!g_variant_lookup(results, "session_handle", "&s", &handle) &&
                  !g_variant_lookup(results, "session_handle", "&o", &handle)) {
                return self->finish(nullptr, "the desktop portal gave no session");
              }
              // A string can hold anything, while the "o" format and the later calls on the
              // session need a valid object path.
              if (!g_variant_is_object_path(handle)) {
                return self->finish(nullptr, "the desktop portal gave no session");
              }
              // From here on a failure in finish() also closes the session.
              self->session = handle;
              // A single source is asked for, which is why startCast() reads just the first
              // stream.
              std::map<std::string, GVariant*> select{{"types", g_variant_new_uint32(self->types)},
                                                      {"multiple", g_variant_new_boolean(FALSE)}};
              // The cursor mode is sent only if the portal lists it: modes 3 contain bit 2 and set
              // it, modes 1 leave the key out.
              if (cursorModes & kEmbeddedCursor) {
                select["cursor_mode"] = g_variant_new_uint32(kEmbeddedCursor);
              }
              self->request("SelectSources", t + "_select",
                            g_variant_new("(o@a{sv})", self->session.c_str(),
                                          options(t + "_select", std::move(select))),
                            [self, t](GVariant*) { self->startCast(t); });
            });
  }

  void startCast(const std::string& t) {
    auto self = shared_from_this();
    request("Start", t + "_start",
            g_variant_new("(os@a{sv})", session.c_str(), "", options(t + "_start")),
            [self](GVariant* results) {
              // Null when "streams" is missing or has another type; that ends the flow just like
              // an empty list.
              GVariant* streams =
                  g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
              std::uint32_t node = 0;
              const bool any = streams && g_variant_n_children(streams) > 0;
              // Takes the node id of the first stream and skips its properties. The id is copied,
              // so the list can be released before the next step.
              if (any) g_variant_get_child(streams, 0, "(u@a{sv})", &node, nullptr);
              if (streams) g_variant_unref(streams);
              if (!any) return self->finish(nullptr, "the screen cast has no stream");
              self->openRemote(node);
            });
  }

  // Unlike the earlier steps this one has no Response signal: the method's own reply carries the
  // descriptor.
  void openRemote(std::uint32_t node) {
    std::weak_ptr<Flow> weak = weak_from_this();
    GVariantBuilder empty;
    g_variant_builder_init(&empty, G_VARIANT_TYPE_VARDICT);
    call("OpenPipeWireRemote", g_variant_new("(oa{sv})", session.c_str(), &empty), "(h)",
         [weak, node](GVariant* reply, GUnixFDList* fds, std::string why) {
           auto flow = weak.lock();
           if (!flow) return;
           gint32 index = -1;
           // The "h" value is an index into the fd list sent with the reply, not a descriptor,
           // hence the range check below.
           if (reply) g_variant_get(reply, "(h)", &index);
           const int fd = fds && index >= 0 && index < g_unix_fd_list_get_length(fds)
                              ? g_unix_fd_list_get(fds, index, nullptr)
                              : -1;
           if (fd < 0) {
             // `why` is empty when the call succeeded but brought no usable descriptor.
             return flow->finish(nullptr, "no PipeWire connection from the desktop portal: " + why);
           }
           // g_unix_fd_list_get returned a duplicate, so the cast's descriptor stays open after
           // portalCall() releases the list.
           auto cast = std::make_shared<PortalCast>(flow->bus, flow->session, fd, node);
           flow->session.clear();  // the cast closes it now
           flow->finish(std::move(cast), "");
         });
  }
};

// ---------------------------------------------------------------------------------------

DesktopPortal::DesktopPortal() : cancel_(g_cancellable_new()), alive_(std::make_shared<bool>()) {}

// Silences pending replies first, then takes each flow apart by hand: clearing onResponse breaks
// the cycle that would keep it alive. The callers of unfinished openings get no answer. Casts
// already handed out hold their own connection reference and stay usable.
DesktopPortal::~DesktopPortal() {
  g_cancellable_cancel(cancel_);
  alive_.reset();
  for (const auto& flow : flows_) {
    flow->unsubscribe();
    flow->onResponse = nullptr;
    closeSession(flow->bus, flow->session);
  }
  flows_.clear();
  g_object_unref(cancel_);
  if (bus_) g_object_unref(bus_);
}

bool DesktopPortal::isPortalSource(const std::string& id) { return kindOf(id) != 0; }

// With a connection at hand `next` runs before this returns, otherwise later from the main loop. A
// failure is not remembered, so the next call tries again.
void DesktopPortal::withBus(std::function<void(GDBusConnection*, std::string why)> next) {
  if (bus_) return next(bus_, "");
  struct BusData {
    std::weak_ptr<bool> alive;
    DesktopPortal* owner;
    std::function<void(GDBusConnection*, std::string)> next;
  };
  g_bus_get(
      G_BUS_TYPE_SESSION, cancel_,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<BusData> d(static_cast<BusData*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        auto alive = d->alive.lock();
        // Two calls made before the first answer both ask for the bus; the first to arrive is
        // kept, with a reference of its own.
        if (alive && bus && !d->owner->bus_) d->owner->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
        if (alive) d->next(bus, bus ? "" : "no session bus: " + messageOf(error));
        if (bus) g_object_unref(bus);
        g_clear_error(&error);
      },
      new BusData{alive_, this, std::move(next)});
}

// Answers with at most one entry per kind, as the choice itself is made in the portal's dialog. No
// bus or no portal is an error; a portal that offers nothing wanted gives an empty list.
void DesktopPortal::sources(std::vector<std::string> types, Sources done) {
  withBus([this, types = std::move(types), done = std::move(done)](GDBusConnection* bus,
                                                                   std::string why) mutable {
    if (!bus) return done(false, {}, why);
    portalCall(bus, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
               g_variant_new("(ss)", kScreenCast, "AvailableSourceTypes"), "(v)", cancel_, alive_,
               [types = std::move(types), done = std::move(done)](GVariant* reply, GUnixFDList*,
                                                                  std::string why) {
                 if (!reply) return done(false, {}, "no desktop portal for screen casts: " + why);
                 GVariant* value = nullptr;
                 g_variant_get(reply, "(v)", &value);
                 // A value of another type counts as no sources offered.
                 const std::uint32_t offered = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
                                                   ? g_variant_get_uint32(value)
                                                   : 0;
                 g_variant_unref(value);
                 auto wants = [&](const char* type) {
                   return std::find(types.begin(), types.end(), type) != types.end();
                 };
                 std::vector<DesktopSourceInfo> found;
                 // A kind must be both offered and asked for: offered 3 with types {"window"}
                 // gives only the window entry.
                 if ((offered & kMonitorType) && wants("screen")) {
                   found.push_back({kPortalScreen, "选择要共享的屏幕", "screen", {}});
                 }
                 if ((offered & kWindowType) && wants("window")) {
                   found.push_back({kPortalWindow, "选择要共享的窗口", "window", {}});
                 }
                 done(true, std::move(found), "");
               });
  });
}

// An unknown id is answered at once, without touching the bus.
void DesktopPortal::open(const std::string& sourceId, Opened done) {
  const std::uint32_t kind = kindOf(sourceId);
  if (!kind) return done(nullptr, "no desktop source with that id");
  withBus([this, kind, done = std::move(done)](GDBusConnection* bus, std::string why) mutable {
    if (!bus) return done(nullptr, why);
    auto flow = std::make_shared<Flow>();
    flow->owner = this;
    flow->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    flow->types = kind;
    flow->done = std::move(done);
    // The set keeps the flow alive while the GetAll reply, which holds it only weakly, is awaited.
    flows_.insert(flow);
    // Static, so that several DesktopPortal objects on the process's shared bus connection never
    // use the same request path.
    static std::uint32_t nextToken = 0;
    const std::uint32_t token = ++nextToken;
    std::weak_ptr<Flow> weak = flow;
    portalCall(bus, kPortalPath, "org.freedesktop.DBus.Properties", "GetAll",
               g_variant_new("(s)", kScreenCast), "(a{sv})", cancel_, alive_,
               [weak, kind, token](GVariant* reply, GUnixFDList*, std::string why) {
                 auto flow = weak.lock();
                 if (!flow) return;
                 if (!reply)
                   return flow->finish(nullptr, "no desktop portal for screen casts: " + why);
                 GVariant* properties = g_variant_get_child_value(reply, 0);
                 const std::uint32_t offered = uintOf(properties, "AvailableSourceTypes");
                 const std::uint32_t cursors = uintOf(properties, "AvailableCursorModes");
                 g_variant_unref(properties);
                 // Checked before CreateSession, so an unavailable kind fails with no session to
                 // close and no dialog shown.
                 if (!(offered & kind)) {
                   return flow->finish(nullptr, "the desktop portal offers no such source");
                 }
                 flow->start(cursors, token);
               });
  });
}

}  // namespace plugins::rtc
