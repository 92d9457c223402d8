#include "public/stock_pages.h"

#include "protocol/page_style.h"
#include "public/public_text.h"
#include "session/sign_in_pages.h"

namespace zelvan {
namespace {

constexpr char kPublicStyle[] =
    ".cars { display: grid; grid-template-columns: repeat(auto-fill, minmax(250px, 1fr)); "
    "gap: 16px; padding: 0; list-style: none; }\n"
    ".cars li { background: #fff; border: 1px solid #d3dae1; }\n"
    ".cars a { color: inherit; text-decoration: none; display: block; }\n"
    ".cars a:hover .name { text-decoration: underline; }\n"
    ".cars .text { padding: 10px 12px; }\n"
    ".photo { width: 100%; aspect-ratio: 4 / 3; object-fit: cover; background: #e3e8ed; "
    "display: block; }\n"
    ".nophoto { display: flex; align-items: center; justify-content: center; color: #6b7785; }\n"
    ".name { font-weight: 600; font-size: 16px; }\n"
    ".price { font-size: 19px; font-weight: 600; color: #24384d; margin-top: 4px; }\n"
    ".vehicle { display: grid; grid-template-columns: minmax(0, 3fr) minmax(280px, 2fr); "
    "gap: 20px; align-items: start; }\n"
    "@media (max-width: 760px) { .vehicle { grid-template-columns: 1fr; } }\n"
    ".gallery { display: grid; grid-template-columns: repeat(4, 1fr); gap: 8px; }\n"
    ".gallery a:first-child { grid-column: 1 / -1; }\n"
    ".vehicle .price { font-size: 26px; margin: 0 0 12px; }\n"
    "dl.facts { display: grid; grid-template-columns: 150px 1fr; gap: 6px 12px; margin: 0; "
    "background: #fff; border: 1px solid #d3dae1; padding: 14px 18px; }\n"
    "dl.facts dt { color: #3b4a59; }\n"
    "dl.facts dd { margin: 0; font-weight: 600; }\n"
    "footer { padding: 14px 24px 30px; color: #3b4a59; }\n"
    "nav.pages { margin: 12px 0; display: flex; gap: 16px; align-items: center; }\n";

// The text of a fact, or a dash.
std::string fact(const std::string& text) {
    return text.empty() ? std::string("—") : htmlEscape(text);
}

std::string facts(const PublicVehicle& v) {
    std::string out;
    for (const std::string& part :
         {v.year ? std::to_string(*v.year) : std::string(),
          v.mileage ? frenchMileage(*v.mileage) : std::string(), v.energy, v.gearbox})
        if (!part.empty())
            out += (out.empty() ? "" : " · ") + htmlEscape(part);
    return out;
}

std::string priceText(const PublicVehicle& v) {
    return v.price ? frenchPrice(*v.price) : std::string("Prix sur demande");
}

std::string page(const PublicDealership& d, const std::string& title, const std::string& head,
                 const std::string& body) {
    std::string who = htmlEscape(d.town);
    if (!d.phone.empty())
        who += (who.empty() ? "" : " · ") + std::string("Tél. ") + htmlEscape(d.phone);
    return "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           htmlEscape(title) + "</title>\n" + head + "<style>\n" + pageStyleSheet() + kPublicStyle +
           "</style></head>\n<body>\n<header><span class=\"app\">" + htmlEscape(d.name) +
           "</span><span class=\"who\">" + who + "</span></header>\n<main>\n<h1>" +
           htmlEscape(title) + "</h1>\n" + body + "</main>\n<footer>" + htmlEscape(d.name) +
           (addressLine(d).empty() ? "" : " — " + htmlEscape(addressLine(d))) +
           "</footer>\n</body></html>\n";
}

} // namespace

std::string stockRoot(const std::string& root, const std::string& concession) {
    return root + "/stock/" + concession + "/";
}

std::string vehicleUrl(const std::string& root, const std::string& concession, long long id) {
    return stockRoot(root, concession) + std::to_string(id);
}

std::string photoUrl(const std::string& root, const std::string& concession,
                     const std::string& stem) {
    return stockRoot(root, concession) + "photos/" + stem + ".jpg";
}

std::string stockListPage(const PublicDealership& d, const std::vector<PublicVehicle>& vehicles,
                          std::size_t current) {
    std::string body;
    const std::size_t pages = (vehicles.size() + kVehiclesPerPage - 1) / kVehiclesPerPage;
    // Relative to the page's own address: page 1 is the folder, the others sit beside it.
    const auto pageHref = [](std::size_t n) {
        return n == 1 ? std::string("./") : "page-" + std::to_string(n);
    };
    std::string pager;
    if (pages > 1) {
        pager = "<nav class=\"pages\">";
        if (current > 1)
            pager +=
                "<a rel=\"prev\" href=\"" + pageHref(current - 1) + "\">← Page précédente</a> ";
        pager +=
            "<span>Page " + std::to_string(current) + " sur " + std::to_string(pages) + "</span>";
        if (current < pages)
            pager += " <a rel=\"next\" href=\"" + pageHref(current + 1) + "\">Page suivante →</a>";
        pager += "</nav>\n";
    }
    if (vehicles.empty()) {
        body = "<p class=\"muted\">Aucun véhicule en vente pour le moment.</p>\n";
    } else {
        const std::size_t first = (current - 1) * kVehiclesPerPage;
        const std::size_t end = std::min(vehicles.size(), first + kVehiclesPerPage);
        body = "<p>" + std::to_string(vehicles.size()) + " véhicule(s) en vente.</p>\n" + pager +
               "<ul class=\"cars\">\n";
        for (std::size_t i = first; i < end; ++i) {
            const PublicVehicle& v = vehicles[i];
            const std::string title = vehicleTitle(v);
            body += "<li><a href=\"" + std::to_string(v.id) + "\">";
            if (v.photos.empty())
                body += "<span class=\"photo nophoto\">Pas de photo</span>";
            else
                body += "<img class=\"photo\" src=\"photos/" + htmlEscape(v.photos.front()) +
                        "m.jpg\" alt=\"" + htmlEscape(title) + "\" loading=\"lazy\">";
            body += "<div class=\"text\"><div class=\"name\">" + htmlEscape(title) +
                    "</div><div class=\"muted\">" + facts(v) + "</div><div class=\"price\">" +
                    priceText(v) + "</div></div></a></li>\n";
        }
        body += "</ul>\n" + pager;
    }
    return page(d, "Véhicules d'occasion — " + d.name, "", body);
}

std::string carJsonLd(const PublicDealership& d, const PublicVehicle& v, const std::string& root) {
    const std::string url = vehicleUrl(root, d.code, v.id);
    std::string images;
    for (const std::string& stem : v.photos)
        images += (images.empty() ? "" : ", ") + jsonString(photoUrl(root, d.code, stem));
    std::string out = "{\"@context\": \"https://schema.org\", \"@type\": \"Car\", \"name\": " +
                      jsonString(vehicleTitle(v)) + ", \"url\": " + jsonString(url) +
                      ", \"brand\": {\"@type\": \"Brand\", \"name\": " + jsonString(v.brand) +
                      "}, \"model\": " + jsonString(v.model);
    if (!v.version.empty())
        out += ", \"vehicleConfiguration\": " + jsonString(v.version);
    if (!v.vin.empty())
        out += ", \"vehicleIdentificationNumber\": " + jsonString(v.vin);
    if (v.year)
        out += ", \"vehicleModelDate\": \"" + std::to_string(*v.year) + "\"";
    if (v.mileage)
        out += ", \"mileageFromOdometer\": {\"@type\": \"QuantitativeValue\", \"value\": " +
               std::to_string(*v.mileage) + ", \"unitCode\": \"KMT\"}";
    if (!v.energy.empty())
        out += ", \"fuelType\": " + jsonString(v.energy);
    if (!v.gearbox.empty())
        out += ", \"vehicleTransmission\": " + jsonString(v.gearbox);
    if (!v.colour.empty())
        out += ", \"color\": " + jsonString(v.colour);
    out += ", \"itemCondition\": \"https://schema.org/UsedCondition\", \"image\": [" + images + "]";
    if (v.price)
        out += ", \"offers\": {\"@type\": \"Offer\", \"price\": \"" + plainPrice(*v.price) +
               "\", \"priceCurrency\": \"EUR\", \"availability\": \"https://schema.org/InStock\","
               " \"url\": " +
               jsonString(url) +
               ", \"seller\": {\"@type\": \"AutoDealer\", \"name\": " + jsonString(d.name) +
               ", \"address\": {\"@type\": \"PostalAddress\", \"streetAddress\": " +
               jsonString(d.address) + ", \"postalCode\": " + jsonString(d.postcode) +
               ", \"addressLocality\": " + jsonString(d.town) + ", \"addressCountry\": \"FR\"}}}";
    return out + "}";
}

std::string vehiclePage(const PublicDealership& d, const PublicVehicle& v,
                        const std::string& root) {
    const std::string title = vehicleTitle(v);
    std::string body = "<p><a href=\"./\">← Tous les véhicules</a></p>\n<div class=\"vehicle\">\n";
    if (v.photos.empty()) {
        body += "<div class=\"gallery\"><span class=\"photo nophoto\">Pas de photo</span></div>\n";
    } else {
        body += "<div class=\"gallery\">\n";
        for (std::size_t i = 0; i < v.photos.size(); ++i) {
            const std::string file = "photos/" + htmlEscape(v.photos[i]) + ".jpg";
            // The photos after the first are shown small: their thumbnails, linked to them.
            const std::string shown = i == 0 ? file : "photos/" + htmlEscape(v.photos[i]) + "m.jpg";
            body += "<a href=\"" + file + "\"><img class=\"photo\" src=\"" + shown + "\" alt=\"" +
                    htmlEscape(title) + " — photo " + std::to_string(i + 1) + "\"></a>\n";
        }
        body += "</div>\n";
    }
    body += "<div class=\"details\"><p class=\"price\">" + priceText(v) +
            "</p>\n<dl class=\"facts\">\n<dt>Marque</dt><dd>" + fact(v.brand) +
            "</dd>\n<dt>Modèle</dt><dd>" + fact(v.model) + "</dd>\n<dt>Version</dt><dd>" +
            fact(v.version) + "</dd>\n<dt>Année</dt><dd>" +
            (v.year ? std::to_string(*v.year) : "—") + "</dd>\n<dt>Kilométrage</dt><dd>" +
            (v.mileage ? frenchMileage(*v.mileage) : "—") + "</dd>\n<dt>Énergie</dt><dd>" +
            fact(v.energy) + "</dd>\n<dt>Boîte de vitesses</dt><dd>" + fact(v.gearbox) +
            "</dd>\n<dt>Couleur</dt><dd>" + fact(v.colour) + "</dd>\n";
    if (!v.vin.empty())
        body += "<dt>VIN</dt><dd>" + htmlEscape(v.vin) + "</dd>\n";
    body += "</dl>\n<p>" + htmlEscape(d.name) + "<br>" + htmlEscape(addressLine(d)) +
            (d.phone.empty() ? "" : "<br>Tél. " + htmlEscape(d.phone)) + "</p></div>\n</div>\n";
    const std::string head =
        "<script type=\"application/ld+json\">" + carJsonLd(d, v, root) + "</script>\n";
    return page(d, title, head, body);
}

std::string publicRefusalPage(const std::string& title, const std::string& message,
                              const std::string& backHref) {
    return htmlPage(title, "<p class=\"message error\">" + htmlEscape(message) + "</p>\n" +
                               (backHref.empty() ? std::string()
                                                 : "<p><a href=\"" + htmlEscape(backHref) +
                                                       "\">Voir les véhicules en vente</a></p>\n"));
}

} // namespace zelvan
