#include "public/listing_feeds.h"

#include "public/public_text.h"
#include "public/stock_pages.h"

#include <algorithm>
#include <cctype>

namespace zelvan {
namespace {

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool listable(const PublicVehicle& v) {
    return !v.brand.empty() && !v.model.empty() && v.year && v.mileage && v.price;
}

std::string feedPrice(double euros) {
    return plainPrice(euros) + " EUR";
}

std::string tag(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + xmlText(text) + "</" + name + ">";
}

} // namespace

std::string feedFuelType(const std::string& energy) {
    const std::string e = upper(energy);
    if (e.empty())
        return "NONE";
    if (startsWith(e, "ESSENCE") || startsWith(e, "SP9") || startsWith(e, "SUPER"))
        return "GASOLINE";
    if (startsWith(e, "DIESEL") || startsWith(e, "GAZOLE"))
        return "DIESEL";
    if (startsWith(e, "HYBRIDE RECHARGEABLE"))
        return "PLUGIN_HYBRID";
    if (startsWith(e, "HYBRIDE"))
        return "HYBRID";
    if (startsWith(e, "ELECTRIQUE") || startsWith(e, "\xC3\x89LECTRIQUE"))
        return "ELECTRIC";
    return "OTHER";
}

std::string feedTransmission(const std::string& gearbox) {
    const std::string g = upper(gearbox);
    if (g.empty())
        return "NONE";
    if (startsWith(g, "MANUEL"))
        return "MANUAL";
    if (startsWith(g, "AUTO"))
        return "AUTOMATIC";
    return "OTHER";
}

std::string vehicleListingsXml(const PublicDealership& d,
                               const std::vector<PublicVehicle>& vehicles,
                               const std::string& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<listings>\n" +
                      tag("title", "Véhicules d'occasion — " + d.name) + "\n";
    for (const PublicVehicle& v : vehicles) {
        if (!listable(v))
            continue;
        out += "<listing>\n" + tag("vehicle_id", std::to_string(v.id)) + "\n" +
               tag("title", vehicleTitle(v)) + "\n" + tag("description", vehicleDescription(v, d)) +
               "\n" + tag("url", vehicleUrl(root, d.code, v.id)) + "\n" + tag("make", v.brand) +
               "\n" + tag("model", v.model) + "\n" + tag("year", std::to_string(*v.year)) + "\n" +
               "<mileage>" + tag("value", std::to_string(*v.mileage)) + tag("unit", "KM") +
               "</mileage>\n";
        for (std::size_t i = 0; i < v.photos.size(); ++i)
            out += "<image>" + tag("url", photoUrl(root, d.code, v.photos[i])) +
                   tag("tag", i == 0 ? "Principale" : "Photo " + std::to_string(i + 1)) +
                   "</image>\n";
        if (!v.version.empty())
            out += tag("trim", v.version) + "\n";
        out += tag("fuel_type", feedFuelType(v.energy)) + "\n" +
               tag("transmission", feedTransmission(v.gearbox)) + "\n";
        if (!v.colour.empty())
            out += tag("exterior_color", v.colour) + "\n";
        if (!v.vin.empty())
            out += tag("vin", v.vin) + "\n";
        out += tag("price", feedPrice(*v.price)) + "\n" + tag("state_of_vehicle", "USED") + "\n" +
               tag("availability", "AVAILABLE") + "\n" + tag("dealer_name", d.name) + "\n";
        if (!d.phone.empty())
            out += tag("dealer_phone", d.phone) + "\n";
        out += "<address format=\"simple\"><component name=\"addr1\">" + xmlText(d.address) +
               "</component><component name=\"city\">" + xmlText(d.town) +
               "</component><component name=\"postal_code\">" + xmlText(d.postcode) +
               "</component><component name=\"country\">FR</component></address>\n</listing>\n";
    }
    return out + "</listings>\n";
}

std::string vehicleCatalogueCsv(const PublicDealership& d,
                                const std::vector<PublicVehicle>& vehicles,
                                const std::string& root) {
    std::size_t images = 1;
    for (const PublicVehicle& v : vehicles)
        if (listable(v))
            images = std::max(images, v.photos.size());
    std::vector<std::string> header = {"vehicle_id", "title",         "description",
                                       "url",        "make",          "model",
                                       "year",       "mileage.value", "mileage.unit"};
    for (std::size_t i = 0; i < images; ++i)
        header.push_back("image[" + std::to_string(i) + "].url");
    for (const char* h : {"trim", "fuel_type", "transmission", "exterior_color"})
        header.push_back(h);
    if (d.vinAllowed)
        header.push_back("vin");
    for (const char* h :
         {"price", "state_of_vehicle", "availability", "dealer_name", "dealer_phone",
          "address.addr1", "address.city", "address.postal_code", "address.country"})
        header.push_back(h);
    const auto line = [](const std::vector<std::string>& fields) {
        std::string out;
        for (const std::string& f : fields)
            out += (out.empty() ? "" : ",") + csvField(f);
        return out + "\r\n";
    };
    std::string out = line(header);
    for (const PublicVehicle& v : vehicles) {
        if (!listable(v))
            continue;
        std::vector<std::string> row = {std::to_string(v.id),
                                        vehicleTitle(v),
                                        vehicleDescription(v, d),
                                        vehicleUrl(root, d.code, v.id),
                                        v.brand,
                                        v.model,
                                        std::to_string(*v.year),
                                        std::to_string(*v.mileage),
                                        "KM"};
        for (std::size_t i = 0; i < images; ++i)
            row.push_back(i < v.photos.size() ? photoUrl(root, d.code, v.photos[i])
                                              : std::string());
        row.insert(row.end(),
                   {v.version, feedFuelType(v.energy), feedTransmission(v.gearbox), v.colour});
        if (d.vinAllowed)
            row.push_back(v.vin);
        row.insert(row.end(), {feedPrice(*v.price), "USED", "AVAILABLE", d.name, d.phone, d.address,
                               d.town, d.postcode, "FR"});
        out += line(row);
    }
    return out;
}

} // namespace zelvan
