#include "protocol/http_routes.h"

#include "db/first_admin.h"
#include "protocol/endpoint_table.h"
#include "protocol/health.h"
#include "protocol/page_style.h"
#include "protocol/refusals.h"
#include "public/public_routes.h"
#include "session/landing_record.h"
#include "session/sign_in_pages.h"
#include "session/sign_in_throttle.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelvan {
namespace {

void send(httplib::Response& res, const HttpAnswer& a) {
    res.status = a.status;
    if (!a.location.empty())
        res.set_header("Location", a.location);
    if (!a.disposition.empty())
        res.set_header("Content-Disposition", a.disposition);
    for (const auto& [name, value] : a.headers)
        res.set_header(name, value);
    // A 304 has no body.
    if (a.status != 304)
        res.set_content(a.body, a.contentType);
}

// An answer given while the request's body is still unread: the connection ends after it, or
// the body would be read as the next request.
void sendUnread(httplib::Response& res, const HttpAnswer& a) {
    res.set_header("Connection", "close");
    send(res, a);
}

// The body's stated length; nullopt when there is none or it is not a plain number.
std::optional<std::uint64_t> statedLength(const httplib::Request& req) {
    if (req.get_header_value_count("Content-Length") != 1)
        return std::nullopt;
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

void sendHtml(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, "text/html; charset=UTF-8");
}

// The one value of a header; empty when it is missing or given more than once.
std::string singleHeader(const httplib::Request& req, const char* name) {
    return req.get_header_value_count(name) == 1 ? req.get_header_value(name) : std::string();
}

// The control's version as the request says it; said twice, its lines joined as HTTP reads
// them, which is no version: never taken for a request that says none.
std::optional<std::string> controlVersionSaid(const httplib::Request& req) {
    const auto [first, end] = req.headers.equal_range(kControlVersionHeader.data());
    if (first == end)
        return std::nullopt;
    std::string said;
    for (auto it = first; it != end; ++it)
        said += (it == first ? "" : ", ") + it->second;
    return said;
}

// The root of the addresses a page names: the public URL when it is set; else the server's own
// scheme and the Host header when it is a plain host[:port], each replaced by what a trusted
// proxy forwards (X-Forwarded-Proto, X-Forwarded-Host) when that is well formed.
std::string pageRoot(const httplib::Request& req, const RouteSettings& settings) {
    if (!settings.publicRoot.empty())
        return settings.publicRoot;
    std::string scheme = settings.scheme;
    std::string host = plainHost(req.get_header_value("Host"));
    if (settings.trustedProxies && settings.trustedProxies->contains(req.remote_addr)) {
        if (std::string s = forwardedScheme(singleHeader(req, "X-Forwarded-Proto")); !s.empty())
            scheme = s;
        if (std::string h = plainHost(singleHeader(req, "X-Forwarded-Host")); !h.empty())
            host = h;
    }
    return scheme + "://" + (host.empty() ? settings.fallbackHost : host);
}

// Printable, for a log line: a login may hold anything.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 100))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return out;
}

// The request's path and query after "/s/TOKEN".
DecodedTarget afterSession(const httplib::Request& req) {
    DecodedTarget t = decodeRequestTarget(req.target);
    const std::size_t slash = t.path.find('/', 3);
    t.path = slash == std::string::npos ? std::string("/") : t.path.substr(slash);
    return t;
}

// A form post: the request key from the address, then the parts in order. cpp-httplib keeps
// parts in a multimap by name; both pictures are named "File", and the multimap keeps their
// order of arrival.
EndpointRequest formRequest(const httplib::Request& req) {
    EndpointRequest request;
    if (!req.is_multipart_form_data())
        return request;
    // The control's request key travels in the address, not in the form.
    for (auto [it, end] = req.params.equal_range("RequestKey"); it != end; ++it)
        request.fields.push_back({"RequestKey", it->second});
    for (const auto& [name, part] : req.files) {
        if (name == "File")
            request.files.push_back({name, part.content});
        else
            request.fields.push_back({name, part.content});
    }
    return request;
}

// A page's url-encoded form, its fields in order. Only the body counts: a field in the address
// would let a link carry it. '+' is a blank there, as browsers write it.
std::vector<QueryPair> pageFormFields(const httplib::Request& req) {
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return {};
    std::string body = req.body;
    std::string spaced;
    spaced.reserve(body.size());
    for (char c : body)
        spaced += c == '+' ? std::string("%20") : std::string(1, c);
    return decodeRequestTarget("?" + spaced).pairs;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The endpoint's answer; the database's refusal when a connection it used was lost meanwhile:
// a statement cut off, a commit whose outcome is unknown, is neither a success nor a refusal.
// The client sends it again (a write with its request key runs once), and the next request
// finds the database, or its new primary, again.
HttpAnswer handled(const Endpoint& endpoint, EndpointContext& context,
                   const EndpointRequest& request, const SessionUser& user) {
    const LossWatch watch;
    HttpAnswer answer = endpoint.handler(context, request, user);
    return watch.lost() ? databaseRefused(endpoint) : answer;
}

// A form posted from another site's page is refused whatever it carries: the browser names
// that page's origin, which a script cannot change.
bool fromAnotherSite(const httplib::Request& req, const std::string& pageRoot) {
    return lowerCase(singleHeader(req, "Origin")) != lowerCase(pageRoot);
}

HttpAnswer foreignFormRefused() {
    return pageAnswer(403, refusalPage("Formulaire refusé",
                                       "Formulaire refusé : il ne vient pas d'une page de ce "
                                       "serveur.",
                                       "comptes"));
}

// The endpoint's answer through the session `token` names, the request read only then; else its
// refusal.
template <typename ReadRequest>
HttpAnswer answerInSession(EndpointContext& context, SessionStore& sessions,
                           const Endpoint& endpoint, const std::string& token,
                           ReadRequest readRequest) {
    const SessionLookup user = sessions.find(token);
    if (user.failed)
        return databaseRefused(endpoint);
    return user ? handled(endpoint, context, readRequest(), *user) : sessionRefused(endpoint);
}

// The routes of the endpoints the pre-routing handler leaves to httplib, and the refusals at the
// addresses of before sessions.
void installEndpointRoutes(httplib::Server& server, EndpointContext& context,
                           SessionStore& sessions, const RouteSettings& settings) {
    for (const Endpoint& e : endpointTable()) {
        const Endpoint* endpoint = &e;
        const std::string name(e.name);
        const auto refuse = [endpoint](const httplib::Request&, httplib::Response& res) {
            send(res, sessionRefused(*endpoint));
        };
        switch (e.method) {
        case EndpointMethod::Get:
            if (e.beforeSessions)
                server.Get("/" + name, refuse);
            break;
        case EndpointMethod::GetFile:
            server.Get("/s/([^/]*)/" + name + "([^/]+)",
                       [&context, &sessions, endpoint](const httplib::Request& req,
                                                       httplib::Response& res) {
                           send(res, answerInSession(context, sessions, *endpoint,
                                                     req.matches[1].str(), [&req] {
                                                         EndpointRequest request;
                                                         request.target = afterSession(req);
                                                         request.fileName = req.matches[2];
                                                         return request;
                                                     }));
                       });
            if (e.beforeSessions)
                server.Get("/" + name + "([^/]+)", refuse);
            break;
        case EndpointMethod::PostForm:
            server.Post(
                "/s/([^/]*)/" + name, [&context, &sessions, endpoint](const httplib::Request& req,
                                                                      httplib::Response& res) {
                    send(res, answerInSession(context, sessions, *endpoint, req.matches[1].str(),
                                              [&req] { return formRequest(req); }));
                });
            if (e.beforeSessions)
                server.Post("/" + name, refuse);
            break;
        case EndpointMethod::PostPage:
            server.Post("/s/([^/]*)/" + name + "([^/]+)", [&context, &sessions, endpoint,
                                                           settings](const httplib::Request& req,
                                                                     httplib::Response& res) {
                const SessionLookup user = sessions.find(req.matches[1].str());
                if (!user) {
                    send(res, user.failed ? databaseRefused(*endpoint) : sessionRefused(*endpoint));
                    return;
                }
                EndpointRequest request;
                request.target = afterSession(req);
                request.fileName = req.matches[2];
                request.pageRoot = pageRoot(req, settings);
                if (fromAnotherSite(req, request.pageRoot)) {
                    send(res, foreignFormRefused());
                    return;
                }
                request.fields = pageFormFields(req);
                send(res, handled(*endpoint, context, request, *user));
            });
            break;
        case EndpointMethod::PostUpload:
            // httplib tries the routes that read their body themselves first: this one is
            // called before the body is read, so a stranger's or a too large one is not.
            server.Post("/s/([^/]*)/" + name, [&context, &sessions, endpoint,
                                               settings](const httplib::Request& req,
                                                         httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
                const auto user = sessions.find(req.matches[1].str());
                if (!user) {
                    sendUnread(res, sessionRefused(*endpoint));
                    return;
                }
                EndpointRequest request;
                request.target = afterSession(req);
                request.pageRoot = pageRoot(req, settings);
                if (fromAnotherSite(req, request.pageRoot)) {
                    sendUnread(res, foreignFormRefused());
                    return;
                }
                const auto length = statedLength(req);
                if (!length || *length > kMaxUploadBytes || !req.is_multipart_form_data()) {
                    request.bodyTooLarge = !length || *length > kMaxUploadBytes;
                    sendUnread(res, handled(*endpoint, context, request, *user));
                    return;
                }
                bool inFile = false;
                const bool read = reader(
                    [&](const httplib::MultipartFormData& part) {
                        inFile = !part.filename.empty() || !part.content_type.empty();
                        if (inFile)
                            request.files.push_back({part.name, {}, part.filename});
                        else
                            request.fields.push_back({part.name, {}});
                        return true;
                    },
                    [&](const char* data, std::size_t size) {
                        (inFile ? request.files.back().content : request.fields.back().value)
                            .append(data, size);
                        return true;
                    });
                if (!read) {
                    sendUnread(res, textAnswer(400, "Requête refusée (statut 400).\n"));
                    return;
                }
                send(res, handled(*endpoint, context, request, *user));
            });
            break;
        }
    }
}

} // namespace

ClientAddress clientOf(const httplib::Request& req, const TrustedProxies* trusted) {
    if (!trusted || trusted->empty())
        return {req.remote_addr, {}};
    std::vector<std::string> forwarded;
    for (auto [it, end] = req.headers.equal_range("X-Forwarded-For"); it != end; ++it)
        forwarded.push_back(it->second);
    return clientAddress(*trusted, req.remote_addr, forwarded);
}

void installRoutes(httplib::Server& server, EndpointContext& context, SessionStore& sessions,
                   RouteSettings settings) {
    // No answer is read as another type than it says: a photo or a value is never run as a
    // page or a script.
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // The control's GET requests are answered before httplib's routing, which would try each
    // route's regular expression in turn: matching them cost more than the session itself.
    server.set_pre_routing_handler([&context, &sessions, start = settings.onRequestStart,
                                    limits = settings.limits, trusted = settings.trustedProxies,
                                    maxBody = settings.maxRequestBytes,
                                    controls = settings.controls](const httplib::Request& req,
                                                                  httplib::Response& res) {
        if (start && !start()) {
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        const bool inSession = req.path.rfind("/s/", 0) == 0;
        const std::size_t slash = inSession ? req.path.find('/', 3) : std::string::npos;
        const std::string_view token = slash == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(req.path).substr(3, slash - 3);
        if (limits && !limits->enter(clientOf(req, trusted).client, std::string(token))) {
            const std::string path = slash == std::string::npos ? req.path : req.path.substr(slash);
            send(res, busyRefused(path));
            return httplib::Server::HandlerResponse::Handled;
        }
        // The server reads bodies up to an upload's bound; every other request keeps the cap.
        if (maxBody > 0 && statedLength(req).value_or(0) > maxBody &&
            !(req.method == "POST" && slash != std::string::npos &&
              findEndpoint(EndpointMethod::PostUpload,
                           std::string_view(req.path).substr(slash + 1)))) {
            sendUnread(res, textAnswer(413, "Requête refusée (statut 413).\n"));
            if (limits)
                limits->leave();
            return httplib::Server::HandlerResponse::Handled;
        }
        // The control's protocol only: pages and files are a browser's too, which says no
        // version.
        const Endpoint* const e = slash == std::string::npos
                                      ? nullptr
                                      : endpointOfPath(std::string_view(req.path).substr(slash));
        if (e && e->refusal == RefusalForm::Reply) {
            const std::string why = controlVersionRefusal(controls, controlVersionSaid(req));
            if (!why.empty()) {
                send(res, controlRefused(*e, why));
                if (limits)
                    limits->leave();
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // The path's endpoint is its GET one when it has one: a file endpoint's name ends in /,
        // a GET one's never, and the GET rows come first.
        if (req.method != "GET" || !e || e->method != EndpointMethod::Get)
            return httplib::Server::HandlerResponse::Unhandled;
        const Endpoint* endpoint = e;
        EndpointRequest request;
        request.target = afterSession(req);
        const SessionLookup user = sessions.find(token);
        send(res, user          ? handled(*endpoint, context, request, *user)
                  : user.failed ? databaseRefused(*endpoint)
                                : sessionRefused(*endpoint));
        if (limits)
            limits->leave();
        return httplib::Server::HandlerResponse::Handled;
    });

    auto signInForm = [&context](const httplib::Request&, httplib::Response& res) {
        sendHtml(res, 200, signInPage({}, !administratorExists(context.pool())));
    };
    server.Get("/", signInForm);
    server.Get("/signin", signInForm);

    // Outside the endpoint table, whose rows all answer under a session.
    server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain; charset=UTF-8");
    });
    server.Get("/ready", [&context](const httplib::Request&, httplib::Response& res) {
        const std::string problem = readinessProblem(context.pool());
        res.status = problem.empty() ? 200 : 503;
        res.set_content(problem.empty() ? "ok\n" : problem + "\n", "text/plain; charset=UTF-8");
    });
    // The public stock and the listing sites' feeds, without a session (public/public_routes.h).
    server.Get(R"(/stock/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", req.path + "/");
    });
    server.Get(R"(/stock/([^/]+)/((?:photos/)?[^/]*))",
               [&context, settings](const httplib::Request& req, httplib::Response& res) {
                   PublicRequest request;
                   request.concession = req.matches[1].str();
                   request.rest = req.matches[2].str();
                   request.ifNoneMatch = req.get_header_value("If-None-Match");
                   request.root = pageRoot(req, settings);
                   send(res, stockReply(context, request));
               });
    server.Get(R"(/feeds/([^/]+)/([^/]+))",
               [&context, settings](const httplib::Request& req, httplib::Response& res) {
                   PublicRequest request;
                   request.concession = req.matches[1].str();
                   request.rest = req.matches[2].str();
                   request.ifNoneMatch = req.get_header_value("If-None-Match");
                   request.root = pageRoot(req, settings);
                   const std::size_t inQuery = req.get_param_value_count("jeton");
                   const std::string authorization = singleHeader(req, "Authorization");
                   const bool bearer = authorization.rfind("Bearer ", 0) == 0;
                   if (inQuery == 1 && !bearer)
                       request.feedToken = req.get_param_value("jeton");
                   else if (inQuery == 0 && bearer)
                       request.feedToken = authorization.substr(7);
                   send(res, feedReply(context, request));
               });

    if (settings.metrics)
        server.Get("/metrics", [&context, &sessions, settings](const httplib::Request& req,
                                                               httplib::Response& res) {
            const bool proxy =
                settings.trustedProxies && settings.trustedProxies->contains(req.remote_addr);
            if (settings.metricsElsewhere || !metricsPeerAllowed(req.remote_addr, proxy)) {
                res.status = 403;
                res.set_content("Métriques refusées : elles ne se lisent que depuis la boucle "
                                "locale, ou sur l'adresse de --metrics-bind.\n",
                                "text/plain; charset=UTF-8");
                return;
            }
            res.set_content(settings.metrics->text(readGauges(context.pool(), sessions)),
                            "text/plain; version=0.0.4; charset=utf-8");
        });

    auto throttle = std::make_shared<SignInThrottle>();
    server.Post("/signin", [&context, &sessions, settings, throttle](const httplib::Request& req,
                                                                     httplib::Response& res) {
        // A browser names the page of every form it posts: one of another site's (a sign-in
        // into the attacker's account) is refused. The host, as any program that is no
        // browser, sends no Origin, and no browser leaves it out of a post from another site.
        if (req.has_header("Origin") &&
            lowerCase(singleHeader(req, "Origin")) != lowerCase(pageRoot(req, settings))) {
            if (settings.metrics)
                settings.metrics->countSignInRefused("origin");
            sendHtml(res, 403,
                     signInPage("Connexion refusée : le formulaire ne vient pas d'une page de "
                                "ce serveur."));
            return;
        }
        const std::string login = req.get_param_value("login");
        const std::string password = req.get_param_value("password");
        const std::string client = clientOf(req, settings.trustedProxies).client;
        const auto refused = [&](const char* reason, const std::string& why) {
            if (settings.metrics)
                settings.metrics->countSignInRefused(reason);
            if (settings.eventLog)
                settings.eventLog("connexion refusée : " + why + " « " + printable(login) +
                                  " » depuis " + clientOf(req, settings.trustedProxies).describe());
        };
        // A try inside its wait is answered at once, before any hash: neither a worker nor the
        // hashes' memory is held for it.
        if (const long long wait = throttle->waitSeconds(login, client); wait > 0) {
            refused("throttle", "trop d'essais pour l'identifiant");
            res.set_header("Retry-After", std::to_string(wait));
            sendHtml(res, 429, signInPage(throttleMessage(wait)));
            return;
        }
        PasswordCheck check;
        if (!login.empty() && login.size() <= 200 && password.size() <= kMaxPasswordBytes)
            check = sessions.checkPassword(login, password);
        if (check.failed) {
            refused("database", "base indisponible pour l'identifiant");
            sendHtml(res, 503, signInPage(std::string(kDatabaseUnavailable) + "."));
            return;
        }
        // No password was checked: not a failure of the account, and the worker is let go at
        // once rather than queued behind a flood of sign-ins.
        if (check.busy) {
            refused(
                "busy",
                "serveur occupé (vérifications de mots de passe en attente) pour l'identifiant");
            res.set_header("Retry-After", "5");
            sendHtml(res, 503, signInPage("Serveur occupé : réessayez dans quelques secondes."));
            return;
        }
        if (check.idUser == 0) {
            throttle->failed(login, client);
            refused("password", "identifiant");
            sendHtml(res, 401, signInPage("Identifiant ou mot de passe incorrect."));
            return;
        }
        throttle->succeeded(login);
        const std::optional<std::string> token = sessions.open(check.idUser);
        const SessionLookup user = token ? sessions.find(*token) : SessionLookup{};
        if (!user) {
            // The password was right: the session could not be stored or read back.
            refused("database", "session non enregistrée (base indisponible) pour l'identifiant");
            sendHtml(res, 503, signInPage(std::string(kDatabaseUnavailable) + "."));
            return;
        }
        // The page names a record of the user's dealership, or none: never leaves the control
        // to show what an earlier run left in its reply folder.
        LandingRecord landing;
        {
            auto lease = context.pool().acquire(user->concession);
            landing = landingRecord(lease.get(), *user);
        }
        if (landing.failed) {
            sessions.close(*token);
            refused("database", "base indisponible après la session pour l'identifiant");
            sendHtml(res, 503, signInPage(std::string(kDatabaseUnavailable) + "."));
            return;
        }
        const std::string base = pageRoot(req, settings) + "/s/" + *token + "/";
        sendHtml(res, 200,
                 hostPage({{"HttpRoot", base},
                           {"BaseHRef", base},
                           {"idTVO", landing.idTVO},
                           {"OCXName", "libaxzelvan.so"},
                           {"OCXVersion", pageVersion(settings.controls.newest)},
                           {"URLImages", base + "photos/"},
                           {"idUser", std::to_string(user->idUser)},
                           {"UserConcession", user->concession},
                           {"UserSite", user->site},
                           {"WhereClause", ""},
                           {"OrderClause", ""},
                           {"vFromHtml", landing.vFromHtml},
                           {"idClient", landing.idClient}}));
    });

    server.Post(R"(/s/([^/]*)/signout)",
                [&sessions](const httplib::Request& req, httplib::Response& res) {
                    sessions.close(req.matches[1].str());
                    sendHtml(res, 200, signInPage("Vous êtes déconnecté."));
                });

    installEndpointRoutes(server, context, sessions, settings);
}

} // namespace zelvan
