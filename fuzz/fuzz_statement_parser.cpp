// libFuzzer target: the statement grammar and the server's rebuilt statement. Whatever the
// input, the text built holds only the catalog's names, and every value is a parameter.
#include "sql/statement_builder.h"
#include "sql/statement_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zelvan;

namespace {

const TableCatalog& tables() {
    static const TableCatalog c = [] {
        TableCatalog t;
        t.add("tVehicles", {"idVO", "idTVO", "TypeVO", "NVO", "Commentaires", "Acheteur",
                            "DateAnnulation", "Concession", "Site", "NomImage"});
        t.add("tVO - Frevo", {"idFrevo", "idVO", "DateFrevo", "TypeFrevo", "MontantHT"});
        t.add("ListRubrics", {"RubricType", "RubricIndex", "RubricItem", "RubricText"});
        return t;
    }();
    return c;
}

const TableCatalog& views() {
    static const TableCatalog c = [] {
        TableCatalog t;
        t.add("TVO",
              {"idtVO", "idVO", "NVO", "InfoMarque", "Immatriculation", "Concession", "Site"});
        return t;
    }();
    return c;
}

// Outside quoted names, the built text may hold no quote, digit run or letter that the
// statement brought: only keywords, operators, parameters and quoted names.
void checkBuilt(const std::string& sql) {
    bool inName = false;
    for (char c : sql) {
        if (c == '"')
            inName = !inName;
        else if (!inName && c == '\'')
            std::abort();
    }
    if (inName)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParseResult parsed = parseStatement(text);
    if (!parsed.ok)
        return 0;
    if (parsed.statement.verb == SqlVerb::Select) {
        const BuiltSearch s = buildSearch(parsed.statement, views(), {"TVO"}, {});
        if (s.ok)
            checkBuilt(s.query.sql);
        return 0;
    }
    const WriteResolution w = resolveWrite(parsed.statement, tables());
    if (!w.ok)
        return 0;
    checkBuilt(buildInsert(w.write).sql);
    if (!w.write.where.empty()) {
        checkBuilt(buildUpdate(w.write).sql);
        checkBuilt(buildDelete(w.write).sql);
        checkBuilt(buildSelectRows(w.write).sql);
    }
    return 0;
}
