// libFuzzer target: the VIN decoder on what a user may type (the query's VIN, any bytes), and
// the WMI table's reader on any text.
#include "vin/vin_decoder.h"
#include "vin/wmi_table.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const VinDecoding d = decodeVin(input, 2027);
    if (d.valid && (d.vin.size() != 17 || d.message.empty()))
        __builtin_trap();
    const WmiTable table(input);
    (void)decodeVin("VF1RJA00X6L123456", 2027, table);
    return 0;
}
