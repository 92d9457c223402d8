#include "protocol/admin_pages.h"

#include "protocol/admin_accounts.h"
#include "protocol/admin_dealership.h"
#include "protocol/admin_import.h"
#include "protocol/admin_lists.h"
#include "protocol/admin_page_frame.h"
#include "protocol/page_style.h"

namespace zelvan {
namespace {

const char* const kTitle = "Administration";

HttpAnswer notAdmin() {
    return pageAnswer(403, refusalPage(kTitle,
                                       "Les pages d'administration sont réservées au groupe "
                                       "SUPERADMINS.",
                                       "../AxInfoStruct"));
}

} // namespace

HttpAnswer adminPageReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user) {
    if (!user.inGroup("SUPERADMINS"))
        return notAdmin();
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    const std::string& name = request.fileName;
    if (auto a = accountsPageReply(db, name, request, user))
        return *a;
    if (auto a = dealershipPageReply(db, name, request, user))
        return *a;
    if (auto a = listsPageReply(db, name, request, user))
        return *a;
    if (auto a = stockPageReply(db, name, request, user))
        return *a;
    return adminRefusal(user, "", 404, "Page introuvable.", "comptes");
}

HttpAnswer adminFormReply(EndpointContext& context, const EndpointRequest& request,
                          const SessionUser& user) {
    if (!user.inGroup("SUPERADMINS"))
        return notAdmin();
    if (!formTokenMatches(user, request))
        return adminRefusal(user, "", 403,
                            "Formulaire refusé : jeton de sécurité absent ou périmé. Rechargez "
                            "la page et recommencez.",
                            "comptes");
    auto lease = context.pool().acquire(user.concession);
    DbConnection& db = lease.get();
    const std::string& name = request.fileName;
    if (auto a = accountsFormReply(db, name, request, user))
        return *a;
    if (auto a = dealershipFormReply(db, name, request, user))
        return *a;
    if (auto a = listsFormReply(context, db, name, request, user))
        return *a;
    return adminRefusal(user, "", 404, "Action inconnue.", "comptes");
}

HttpAnswer adminUploadReply(EndpointContext& context, const EndpointRequest& request,
                            const SessionUser& user) {
    if (!user.inGroup("SUPERADMINS"))
        return notAdmin();
    auto lease = context.pool().acquire(user.concession);
    return stockImportReply(lease.get(), request, user);
}

} // namespace zelvan
