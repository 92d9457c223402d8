#include "protocol/vin_reply.h"

#include "protocol/xml_reply.h"
#include "vin/vin_decoder.h"

#include <ctime>

namespace zelvan {

namespace {

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

const char* checkWord(VinCheckDigit check) {
    switch (check) {
    case VinCheckDigit::Matches:
        return "juste";
    case VinCheckDigit::Differs:
        return "faux";
    case VinCheckDigit::NotChecked:
        break;
    }
    return "";
}

} // namespace

HttpAnswer vinReply(EndpointContext&, const EndpointRequest& request, const SessionUser&) {
    XmlReply r("vin");
    if (request.target.count("VIN") > 1) {
        r.addError("Un seul VIN par requête.");
        return xmlAnswer(r);
    }
    const std::string* typed = request.target.find("VIN");
    const VinDecoding d =
        decodeVin(typed ? textFromQueryValue(*typed).text : std::string(), currentYear());
    r.element("VIN", d.vin);
    r.element("Valide", d.valid ? "Oui" : "Non");
    r.element("ChiffreControle", checkWord(d.check));
    r.element("ChiffreCalcule", d.computedCheck ? std::string(1, d.computedCheck) : "");
    r.element("WMI", d.wmi);
    r.element("Constructeur", d.maker);
    r.element("Pays", d.country);
    r.element("Zone", d.zone);
    r.open("Annees");
    for (int year : d.modelYears)
        r.element("Annee", std::to_string(year));
    r.close("Annees");
    r.element("Message", d.message);
    return xmlAnswer(r);
}

} // namespace zelvan
