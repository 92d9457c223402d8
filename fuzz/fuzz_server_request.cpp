// libFuzzer target: what the server does with a request target before any SQL runs —
// query decoding, text decoding and the statement grammar.
#include "sql/query_decoding.h"
#include "sql/statement_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view target(reinterpret_cast<const char*>(data), size);
    const DecodedTarget decoded = decodeRequestTarget(target);
    for (const QueryPair& pair : decoded.pairs) {
        const TextFromQuery text = textFromQueryValue(pair.value);
        (void)parseStatement(text.text);
    }
    (void)parseStatement(target);
    return 0;
}
