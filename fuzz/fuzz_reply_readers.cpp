// libFuzzer target: what the control reads out of the server's replies beyond the cursor:
// the cost grid's columns and lines, the search reply, over arbitrary bytes.
#include "costs/cost_lines.h"
#include "costs/cost_totals.h"
#include "formats/load_file_text.h"
#include "search/record_search.h"

#include <cstddef>
#include <cstdint>

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString reply = DecodeReply(bytes);

    const CostColumns columns = ConfigureCostColumns(reply, QStringLiteral("gFrev"));
    CostLinesInput in;
    in.recordDoc = reply;
    in.line0 = &columns.line0;
    in.addRightsToken = columns.addRightsToken;
    in.hasRight = [](const QString& token) { return token.size() % 2 == 0; };
    in.today = QDate(2025, 1, 15);
    const CostLinesRead read = ReadCostLines(in);
    for (const TsLine& line : read.lines)
        (void)CostLineStatement(line, QStringLiteral("tVO - Frevo"), QStringLiteral("101"), false,
                                false);
    (void)SumCostLines(read.lines, QStringLiteral("31/01/2025"), QDateTime(in.today, QTime(12, 0)));

    SearchInput search;
    search.searchText = QStringLiteral("24000");
    search.recordKind = QStringLiteral("_TVO");
    (void)ReadSearchReply(reply, search);
    search.customer = true;
    (void)ReadSearchReply(reply, search);
    return 0;
}
