#include "protocol/http_routes.h"

#include "protocol/endpoint_table.h"
#include "protocol/refusals.h"
#include "session/sign_in_pages.h"

#include <thread>

namespace zelvan {
namespace {

void send(httplib::Response& res, const HttpAnswer& a) {
    res.status = a.status;
    res.set_content(a.body, a.contentType);
}

void sendHtml(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, "text/html; charset=UTF-8");
}

// The one value of a header; empty when it is missing or given more than once.
std::string singleHeader(const httplib::Request& req, const char* name) {
    return req.get_header_value_count(name) == 1 ? req.get_header_value(name) : std::string();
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

// The endpoint's answer through the session `token` names, the request read only then; else its
// refusal.
template <typename ReadRequest>
HttpAnswer answerInSession(EndpointContext& context, SessionStore& sessions,
                           const Endpoint& endpoint, const std::string& token,
                           ReadRequest readRequest) {
    const auto user = sessions.find(token);
    return user ? endpoint.handler(context, readRequest(), *user) : sessionRefused(endpoint);
}

// The routes of the endpoints the pre-routing handler leaves to httplib, and the refusals at the
// addresses of before sessions.
void installEndpointRoutes(httplib::Server& server, EndpointContext& context,
                           SessionStore& sessions) {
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
    // The control's GET requests are answered before httplib's routing, which would try each
    // route's regular expression in turn: matching them cost more than the session itself.
    server.set_pre_routing_handler([&context, &sessions, start = settings.onRequestStart,
                                    limits = settings.limits, trusted = settings.trustedProxies](
                                       const httplib::Request& req, httplib::Response& res) {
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
        if (req.method != "GET" || slash == std::string::npos)
            return httplib::Server::HandlerResponse::Unhandled;
        const Endpoint* endpoint =
            findEndpoint(EndpointMethod::Get, std::string_view(req.path).substr(slash + 1));
        if (!endpoint)
            return httplib::Server::HandlerResponse::Unhandled;
        EndpointRequest request;
        request.target = afterSession(req);
        const auto user = sessions.find(token);
        send(res, user ? endpoint->handler(context, request, *user) : sessionRefused(*endpoint));
        if (limits)
            limits->leave();
        return httplib::Server::HandlerResponse::Handled;
    });

    auto signInForm = [](const httplib::Request&, httplib::Response& res) {
        sendHtml(res, 200, signInPage());
    };
    server.Get("/", signInForm);
    server.Get("/signin", signInForm);

    server.Post("/signin", [&sessions, settings](const httplib::Request& req,
                                                 httplib::Response& res) {
        const std::string login = req.get_param_value("login");
        const std::string password = req.get_param_value("password");
        std::optional<long long> id;
        if (!login.empty() && login.size() <= 200 && password.size() <= 1024)
            id = sessions.checkPassword(login, password);
        std::optional<std::string> token;
        if (id)
            token = sessions.open(*id);
        if (!token) {
            if (settings.eventLog)
                settings.eventLog("connexion refusée : identifiant « " + printable(login) +
                                  " » depuis " + clientOf(req, settings.trustedProxies).describe());
            // The wait holds no lock and no connection: only this request waits.
            std::this_thread::sleep_for(settings.failedSignInDelay);
            sendHtml(res, 401,
                     signInPage(id ? "Connexion impossible pour le moment, réessayez."
                                   : "Identifiant ou mot de passe incorrect."));
            return;
        }
        const auto user = sessions.find(*token);
        if (!user) {
            sendHtml(res, 500, signInPage("Connexion impossible pour le moment, réessayez."));
            return;
        }
        const std::string base = pageRoot(req, settings) + "/s/" + *token + "/";
        sendHtml(res, 200,
                 hostPage({{"HttpRoot", base},
                           {"BaseHRef", base},
                           {"idTVO", ""},
                           {"OCXName", "libaxzelvan.so"},
                           {"OCXVersion", "1,0,0,12"},
                           {"URLImages", base + "photos/"},
                           {"idUser", std::to_string(user->idUser)},
                           {"UserConcession", user->concession},
                           {"UserSite", user->site},
                           {"WhereClause", ""},
                           {"OrderClause", ""},
                           {"vFromHtml", "1;10"},
                           {"idClient", ""}}));
    });

    server.Post(R"(/s/([^/]*)/signout)",
                [&sessions](const httplib::Request& req, httplib::Response& res) {
                    sessions.close(req.matches[1].str());
                    sendHtml(res, 200, signInPage("Vous êtes déconnecté."));
                });

    installEndpointRoutes(server, context, sessions);
}

} // namespace zelvan
