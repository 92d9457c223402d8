// The sales sheet of a vehicle: what a salesman hands to a customer.

#include "reports/report_format.h"
#include "reports/sheets.h"

#include <cctype>
#include <cmath>

namespace zelvan::reports {

SheetPlan salesSheet(DbConnection& db, const Row& v, const std::string& kind,
                     const PrintTime& printed) {
    SheetPlan plan;
    plan.header = dealershipHeader(db, v);
    plan.header.title = "Fiche commerciale";
    const std::string stock = v.text("NVO").empty() ? "" : "N° de stock " + v.text("NVO");
    plan.header.subtitle = joined({kindName(kind), stock, v.text("Immatriculation")}, " · ");
    plan.header.footerLeft = "Document non contractuel, édité le " + printed.text +
                             ". Prix TTC, hors frais "
                             "d'immatriculation.";
    plan.title =
        "Fiche commerciale " +
        joined({v.text("InfoMarque"), v.text("InfoModele"), v.text("Immatriculation")}, " ");

    std::vector<LabelValue> identity = {
        {"Marque", v.text("InfoMarque")},
        {"Modèle", v.text("InfoModele")},
        {"Version", v.text("InfoVersion")},
    };
    if (kind != "VO")
        identity.push_back({"Type version", v.text("InfoTypeVersion")});
    const std::string km =
        v.hasNumber("KMS") ? formatInteger(std::llround(v.number("KMS"))) + " km" : "";
    const std::string cv =
        v.hasNumber("CV") ? formatInteger(std::llround(v.number("CV"))) + " CV" : "";
    const std::vector<LabelValue> more = {
        {"Immatriculation", v.text("Immatriculation")},
        {"N° de stock", v.text("NVO")},
        {"N° de série (VIN)", v.text("NumeroSerie")},
        {"Couleur", v.text("InfoCouleur")},
        {"Kilométrage", km},
        {"1ère mise en circulation", formatDate(v.text("MEC"))},
        {"Énergie", v.text("Energie")},
        {"Puissance fiscale", cv},
    };
    identity.insert(identity.end(), more.begin(), more.end());
    if (kind == "VD" && !v.text("StatutVD").empty())
        identity.push_back({"Statut", v.text("StatutVD")});
    if (kind == "VO" && !v.text("PremiereMain").empty()) {
        const std::string first = v.text("PremiereMain");
        const bool yes = first == "1" || first == "True" || first == "TRUE" || first == "true";
        identity.push_back({"Première main", yes ? "Oui" : "Non"});
    }

    const std::vector<std::string> options =
        optionTexts(db, v.text("InfoOptions"), kind == "VN" ? "VNOPTIONS" : "VDOPTIONS");

    std::vector<LabelValue> priceLines;
    const double price = v.number("PrixVente");
    if (kind != "VO" && v.hasNumber("PrixVente")) {
        const double vat = std::round(price / (1 + kVatRate) * kVatRate * 100) / 100;
        priceLines.push_back({"Prix hors taxes", formatAmount(price - vat)});
        priceLines.push_back({"dont TVA 19,6 %", formatAmount(vat)});
    }
    if (kind != "VO" && v.hasNumber("PrixCatalogue") && v.number("PrixCatalogue") > 0)
        priceLines.push_back({"Prix catalogue TTC", formatAmount(v.number("PrixCatalogue"))});
    if (kind == "VO" && !v.text("TypeGarantie").empty()) {
        std::string warranty = v.text("TypeGarantie");
        std::string lower = warranty;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Warranty names often carry their duration already ("6 MOIS PIECES ET MO").
        if (v.hasNumber("DureeGarantie") && v.number("DureeGarantie") > 0 &&
            lower.find("mois") == std::string::npos)
            warranty += ", " + formatInteger(std::llround(v.number("DureeGarantie"))) + " mois";
        priceLines.push_back({"Garantie", warranty});
    }

    plan.draw = [=](PdfDocument& doc) {
        doc.paragraph(joined({v.text("InfoMarque"), v.text("InfoModele")}, " "),
                      {15, true, false, palette::kBrand});
        if (!v.text("InfoVersion").empty())
            doc.paragraph(v.text("InfoVersion"), {10.5, false, false, palette::kMuted});
        doc.space(4);
        doc.heading("Identification du véhicule");
        doc.fields(identity, 3);
        if (!options.empty()) {
            doc.heading("Équipements");
            doc.bullets(options, 2);
        }
        if (!v.text("Commentaires").empty()) {
            doc.heading("Observations");
            doc.paragraph(v.text("Commentaires"), {9.5, false, false, palette::kInk});
        }
        doc.space(16);
        doc.priceBox("Prix de vente TTC",
                     v.hasNumber("PrixVente") ? formatAmount(price) : "Nous consulter", priceLines);
        doc.space(18);
        const std::string seller = v.text("Vendeur");
        doc.signatures(seller.empty() ? "Votre conseiller" : "Votre conseiller : " + seller,
                       "Cachet de la concession");
    };
    return plan;
}

} // namespace zelvan::reports
