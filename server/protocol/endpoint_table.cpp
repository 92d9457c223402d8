#include "protocol/endpoint_table.h"

#include "protocol/admin_pages.h"
#include "protocol/photo_order.h"
#include "protocol/photo_store.h"
#include "protocol/record_replies.h"
#include "protocol/record_writes.h"
#include "protocol/report_reply.h"
#include "protocol/stock_page.h"

#include <array>

namespace zelvan {
namespace {

using enum EndpointMethod;
using enum RefusalForm;

// name, method, handler, refusal form, listed, routed at its address of before sessions.
constexpr std::array kEndpoints{
    Endpoint{"AxInfoStruct", Get, infoStructReply, Reply, true, true},
    Endpoint{"AxInfoEquip", Get, infoEquipReply, Reply, true, true},
    Endpoint{"AxInfoVO", Get, infoVOReply, Reply, true, true},
    Endpoint{"AxInfoCL", Get, infoCLReply, Reply, true, true},
    Endpoint{"AxUpdate", Get, updateReply, Reply, true, true},
    Endpoint{"AxInsert", Get, insertReply, Reply, true, true},
    Endpoint{"AxImageOrder", Get, imageOrderReply, Reply, true, true},
    Endpoint{"AxQuery", Get, queryReply, Reply, true, true},
    Endpoint{"ReportPDF", Get, reportReply, Text, true, true},
    // SUPERADMINS' page, which came with sessions.
    Endpoint{"history", Get, historyReply, Text, false, false},
    // The managers' stock page (SUPERADMINS and GERANTS).
    Endpoint{"stock", Get, stockReply, Page, false, false},
    // SUPERADMINS' administration pages and the forms they post.
    Endpoint{"admin/", GetFile, adminPageReply, Page, false, false},
    Endpoint{"admin/", PostPage, adminFormReply, Page, false, false},
    // The stock file the administration's import page uploads.
    Endpoint{"admin/importer", PostUpload, adminUploadReply, Page, false, false},
    Endpoint{"photos/", GetFile, photoReply, Text, false, true},
    Endpoint{"AxInsert", PostForm, photoUploadReply, Reply, false, true},
};

// The routes are regular expressions made of the names.
constexpr bool plainNames() {
    for (const Endpoint& e : kEndpoints) {
        const bool file = e.method == GetFile || e.method == PostPage;
        if (e.name.empty() || file != e.name.ends_with('/'))
            return false;
        // An upload lives under its pages' folder: "admin/importer".
        const std::string_view name = e.name.substr(0, e.name.size() - file);
        bool slashAllowed = false;
        for (char c : name) {
            const bool plain =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!plain && !(c == '/' && slashAllowed && e.method == PostUpload))
                return false;
            slashAllowed = plain;
        }
        if (name.ends_with('/'))
            return false;
    }
    return true;
}
static_assert(plainNames(), "an endpoint's name is letters and digits (an upload's may have "
                            "folders); a file or page endpoint's ends in /");

} // namespace

std::span<const Endpoint> endpointTable() {
    return kEndpoints;
}

const Endpoint* findEndpoint(EndpointMethod method, std::string_view name) {
    for (const Endpoint& e : kEndpoints)
        if (e.method == method && e.name == name)
            return &e;
    return nullptr;
}

const Endpoint* endpointOfPath(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return nullptr;
    path.remove_prefix(1);
    for (const Endpoint& e : kEndpoints)
        if (e.method == GetFile || e.method == PostPage ? path.starts_with(e.name) : path == e.name)
            return &e;
    return nullptr;
}

std::string listedEndpoints() {
    std::string out, last;
    for (const Endpoint& e : kEndpoints) {
        if (!e.listed)
            continue;
        if (!last.empty())
            out += (out.empty() ? "" : ", ") + last;
        last = e.name;
    }
    return out.empty() ? last : out + " et " + last;
}

} // namespace zelvan
