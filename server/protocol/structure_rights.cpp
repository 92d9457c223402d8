#include "protocol/structure_rights.h"

#include "db/ascii_case.h"
#include "db/database.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

namespace zelvan {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
    return upperAscii(a) == upperAscii(b);
}

} // namespace

bool tagGrants(const SessionUser& user, std::string_view tag) {
    const std::string token = ";" + upperAscii(tag) + ";";
    return std::any_of(user.groups.begin(), user.groups.end(), [&](const std::string& g) {
        return token.find(";" + upperAscii(g) + ";") != std::string::npos;
    });
}

StructureRights StructureRights::load(DbConnection& db, const std::string& concession) {
    StructureRights r;
    Statement st(db, "SELECT descInfo, idNum, vInfo, tag, defval FROM tStructure"
                     " WHERE Concession IS NULL OR Concession = ? ORDER BY idStruct");
    st.bind(1, concession);
    while (st.step()) {
        const std::string descInfo = st.text(0);
        if (!st.isNull(1))
            r.pages_.push_back({descInfo, st.text(2)});
        else
            r.entries_.push_back({descInfo, st.text(2), st.text(3), st.text(4)});
    }
    return r;
}

std::shared_ptr<const StructureRights> StructureRights::current(DbConnection& db,
                                                                const std::string& concession) {
    const std::optional<std::int64_t> version = db.structureVersion();
    if (!version)
        return std::make_shared<const StructureRights>(load(db, concession));

    static std::mutex mutex;
    static std::map<std::string, std::pair<std::int64_t, std::shared_ptr<const StructureRights>>>
        kept;
    {
        std::lock_guard lock(mutex);
        if (auto it = kept.find(concession); it != kept.end() && it->second.first == *version)
            return it->second.second;
    }
    // Read after the version: rows newer than it are kept under the older number, and read
    // again on the next request, never the other way round.
    auto rights = std::make_shared<const StructureRights>(load(db, concession));
    std::lock_guard lock(mutex);
    kept[concession] = {*version, rights};
    return rights;
}

bool StructureRights::onKind(const Entry& e, std::string_view kind) const {
    return std::any_of(pages_.begin(), pages_.end(), [&](const Page& p) {
        return sameNoCase(p.kind, kind) && p.group == e.group;
    });
}

std::vector<std::string> StructureRights::tags(std::string_view kind, std::string_view name) const {
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (sameNoCase(e.name, name) && onKind(e, kind))
            out.push_back(e.tag);
    return out;
}

bool StructureRights::isDefault(std::string_view kind, std::string_view name,
                                const SqlLiteral& value) const {
    for (const Entry& e : entries_) {
        if (e.defval.empty() || !sameNoCase(e.name, name) || !onKind(e, kind))
            continue;
        if (sameNoCase(e.defval, "now")) {
            if (value.kind != LiteralKind::Date)
                continue;
            const std::time_t now = std::time(nullptr);
            for (int day = -1; day <= 1; ++day) {
                const std::time_t t = now + day * 86400;
                std::tm tm{};
                localtime_r(&t, &tm);
                char iso[16];
                std::strftime(iso, sizeof iso, "%Y-%m-%d", &tm);
                if (value.text == iso)
                    return true;
            }
        } else if ((value.kind == LiteralKind::Text || value.kind == LiteralKind::Integer ||
                    value.kind == LiteralKind::Real) &&
                   (value.text.empty() ? std::to_string(value.integer) : value.text) == e.defval) {
            return true;
        }
    }
    return false;
}

bool StructureRights::grants(const SessionUser& user, std::string_view kind,
                             std::string_view name) const {
    const auto all = tags(kind, name);
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& tag) { return tagGrants(user, tag); });
}

bool StructureRights::gridHas(std::string_view grid, std::string_view column) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.group == grid && sameNoCase(e.name, column);
    });
}

bool StructureRights::gridGrants(const SessionUser& user, std::string_view grid,
                                 std::string_view column) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.group == grid && sameNoCase(e.name, column) && tagGrants(user, e.tag);
    });
}

bool StructureRights::gridAddGrants(const SessionUser& user, std::string_view grid) const {
    for (const Entry& e : entries_)
        if (e.group == grid && !e.tag.empty())
            return tagGrants(user, e.tag);
    return false;
}

std::string vehicleKind(long long typeVO, const std::string& statutVD) {
    if (typeVO == 1)
        return "_TVO";
    if (typeVO == 2 && statutVD.empty())
        return "_TVN";
    return "_TVD";
}

} // namespace zelvan
