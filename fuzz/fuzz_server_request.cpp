// libFuzzer target: what the server does with a request target before any SQL runs —
// query decoding, text decoding and the statement translation.
#include "sql/jet_translate.h"
#include "sql/query_decoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view target(reinterpret_cast<const char*>(data), size);
    const DecodedTarget decoded = decodeRequestTarget(target);
    for (const QueryPair& pair : decoded.pairs) {
        const TextFromQuery text = textFromQueryValue(pair.value);
        (void)translateJetStatement(text.text);
    }
    (void)translateJetStatement(target);
    return 0;
}
