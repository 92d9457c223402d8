#pragma once
// The one list of the server's endpoints. The routes and the pre-routing fast path
// (protocol/http_routes.h), the refusals of a request without a session or over its cap
// (protocol/refusals.h), and the requests --help and the man page name are all made from it: an
// endpoint is added here and nowhere else.

#include "protocol/endpoints.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zelvan {

enum class EndpointMethod {
    Get,        // GET /s/TOKEN/NAME?QUERY, answered before httplib's routing
    GetFile,    // GET /s/TOKEN/NAMEFILE: NAME ends in '/', FILE is a name without '/'
    PostForm,   // POST /s/TOKEN/NAME, a multipart form; RequestKey may come in the address
    PostPage,   // POST /s/TOKEN/NAMEFILE from one of the server's pages, a url-encoded form; NAME
                // ends in '/'. Refused as the page's refusal unless its Origin is the server's
                // own address for the request.
    PostUpload, // POST /s/TOKEN/NAME from one of the server's pages, a multipart form with a
                // file; its Origin checked as PostPage's. Its body is read only after the
                // session and the Origin are, and only up to kMaxUploadBytes.
};

// The largest body a PostUpload endpoint reads: a stock file of about 160,000 vehicles. Every
// other request keeps the server's own, smaller cap.
constexpr std::size_t kMaxUploadBytes = std::size_t{32} << 20;

enum class RefusalForm {
    Reply, // the control's XML reply, rooted at the endpoint's name, with a LogItem
    Text,  // a plain text (403 without a session), for what a browser or a viewer shows
    Page,  // a French HTML page (403 without a session), for the pages people use
};

struct Endpoint {
    std::string_view name; // the path under /s/TOKEN/
    EndpointMethod method;
    EndpointHandler handler;
    RefusalForm refusal;
    // One of the control's requests that --help and the man page name.
    bool listed;
    // Also routed at /NAME, its address before sessions, to answer its refusal: the control
    // learns from its own reply that it must sign in.
    bool beforeSessions;
};

std::span<const Endpoint> endpointTable();

// The endpoint of that method and name, or null. For GetFile, `name` is the part before the file.
const Endpoint* findEndpoint(EndpointMethod method, std::string_view name);

// The endpoint a path after the session names ("/AxInfoVO", "/photos/V1.jpg"), whatever its
// method: the first one of the table. Null for any other path.
const Endpoint* endpointOfPath(std::string_view path);

// The listed endpoints in table order, as French prose: "AxInfoStruct, ..., AxQuery et ReportPDF".
std::string listedEndpoints();

} // namespace zelvan
