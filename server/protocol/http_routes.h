#pragma once
// The server's HTTP surface: the sign-in (GET / and /signin, POST /signin, POST
// /s/TOKEN/signout), /health, /ready and /metrics (protocol/health.h, metrics.h), the public
// stock pages and feeds under /stock/ and /feeds/ (public/public_routes.h), and every
// endpoint of protocol/endpoint_table.h under /s/TOKEN/, where TOKEN is the session the sign-in
// handed out in the page's BaseHRef. A request without a valid session gets its endpoint's refusal
// (protocol/refusals.h). Failed sign-ins are throttled per account and per address
// (session/sign_in_throttle.h): a try inside its wait gets 429 at once.

#include "protocol/control_versions.h"
#include "protocol/endpoints.h"
#include "protocol/forwarded_for.h"
#include "protocol/metrics.h"
#include "protocol/request_limits.h"
#include "session/session_store.h"

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace zelvan {

struct RouteSettings {
    // Host and port the pages name when a request carries no usable Host header.
    std::string fallbackHost;
    // One line per notable event (a refused sign-in and why), written without a password; may
    // be empty.
    std::function<void(const std::string&)> eventLog;
    // Called first for every request, on the thread that will answer it; may be empty. False:
    // the connection was closed meanwhile, and the request is dropped without running.
    std::function<bool()> onRequestStart;
    // "https" when the server speaks TLS: the pages' addresses carry it.
    std::string scheme = "http";
    // "scheme://host[:port]" the pages name whatever a request says (--public-url); empty: the
    // scheme above and the request's Host, or what a trusted proxy forwards.
    std::string publicRoot;
    // Proxies whose X-Forwarded-* headers are believed; null or empty for none. Not owned.
    const TrustedProxies* trustedProxies = nullptr;
    // Requests under way per address and session; null for none. The routes take a slot for
    // each request and give back those they answer themselves; the server's logger gives back
    // the others (RequestLimits::leave()).
    RequestLimits* limits = nullptr;
    // The largest body of a request that is not an upload (0: httplib's own cap alone); the
    // server's cap must be at least kMaxUploadBytes for an upload to be read.
    std::size_t maxRequestBytes = 0;
    // Counts refused sign-ins, and answers GET /metrics to a loopback peer that is no trusted
    // proxy; null: no /metrics. Not owned.
    Metrics* metrics = nullptr;
    // The metrics have a listener of their own (--metrics-bind): this one refuses them.
    bool metricsElsewhere = false;
    // The control versions the control's replies are given to; the newest is the one the host
    // page asks for (OCXVersion).
    ControlVersions controls;
};

// The client of a request: its peer, or what a trusted proxy forwards (see clientAddress).
ClientAddress clientOf(const httplib::Request& req, const TrustedProxies* trusted);

// Installs the routes and the server's pre-routing handler (which answers the control's GET
// requests itself); the server must not get another pre-routing handler.
void installRoutes(httplib::Server& server, EndpointContext& context, SessionStore& sessions,
                   RouteSettings settings);

} // namespace zelvan
