// The margin sheet of a used vehicle, filed by the accountant: prices, cost lines, VAT and
// margins as the record editor computes them.

#include "reports/report_format.h"
#include "reports/sheets.h"

#include "db/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace zelvan::reports {
namespace {

std::string instantDate(const Instant& i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", i.day, i.month, i.year);
    return buffer;
}

int vatModeIndex(const Row& v) {
    return vatModeIndexOf(std::llround(v.number("ModeTVA")));
}

std::string vatModeText(DbConnection& db, int index) {
    const std::vector<std::string> labels = vatModeLabels(db);
    if (index < static_cast<int>(labels.size()) && !labels[index].empty())
        return labels[index];
    return index == 1 ? "Sans TVA apparente" : "TVA sur la différence de prix";
}

} // namespace

bool marginSheet(DbConnection& db, const Row& v, const PrintTime& printed, SheetPlan& plan,
                 std::string& error) {
    std::vector<Row> rows;
    if (!readRows(db,
                  "SELECT * FROM \"tVO - Frevo\" WHERE idVO = ?1 "
                  "ORDER BY DateFrevo IS NULL, DateFrevo, idFrevo",
                  std::llround(v.number("idVO")), rows, error))
        return false;
    std::vector<CostLine> lines;
    for (const Row& r : rows)
        lines.push_back({r.text("DateFrevo"), r.text("TypeFrevo"), r.text("LibelleFrevo"),
                         r.text("NomFournisseur"), r.text("NFacture"), r.number("MontantHT")});

    const CostTotals totals = computeCostTotals(lines, v.text("DateLivraison"), printed.now);
    MarginInputs in;
    in.salePrice = v.number("PrixVente");
    in.tradeInPrice = v.number("PrixReprise");
    in.tpvo = v.number("TPVO");
    in.warrantyPrice = v.number("PrixGarantie");
    in.costTotal = totals.all.total;
    in.vatModeIndex = vatModeIndex(v);
    const Margins m = computeMargins(in);
    const std::string modeText = vatModeText(db, in.vatModeIndex);

    const Dealership dealership = readDealership(db, v.text("Concession"), v.text("Site"));
    const bool fileFeeKnown = dealership.site.hasNumber("MontantFraisDossier");
    const double fileFee = dealership.site.number("MontantFraisDossier");

    plan.header = dealershipHeader(db, v);
    plan.header.title = "Feuille de marge";
    const std::string stock = v.text("NVO").empty() ? "" : "N° de stock " + v.text("NVO");
    plan.header.subtitle = joined({joined({v.text("InfoMarque"), v.text("InfoModele")}, " "), stock,
                                   v.text("Immatriculation")},
                                  " · ");
    plan.header.footerLeft = "Document interne, édité le " + printed.text + ".";
    plan.title = "Feuille de marge " + joined({v.text("NVO"), v.text("Immatriculation")}, " ");

    const std::vector<LabelValue> vehicle = {
        {"Marque", v.text("InfoMarque")},
        {"Modèle", v.text("InfoModele")},
        {"Immatriculation", v.text("Immatriculation")},
        {"N° de stock", v.text("NVO")},
        {"Date d'entrée", formatDate(v.text("DateEntree"))},
        {"Date de livraison", formatDate(v.text("DateLivraison"))},
        {"Destination", v.text("Destination")},
        {"Vendeur", v.text("Vendeur")},
    };
    const std::vector<LabelValue> prices = {
        {"Prix d'achat", amountOrEmpty(v, "PrixAchat")},
        {"Prix de reprise", amountOrEmpty(v, "PrixReprise")},
        {"Prix de vente TTC", amountOrEmpty(v, "PrixVente")},
        {"TPVO", amountOrEmpty(v, "TPVO")},
        {"Prix de la garantie", amountOrEmpty(v, "PrixGarantie")},
        {"Mode de TVA", modeText},
        {"Frais de dossier du site", fileFeeKnown ? formatAmount(fileFee) : ""},
        {"Frais fixes enregistrés", formatAmount(totals.all.fixed)},
    };

    std::vector<TableRow> costRows;
    for (const CostLine& l : lines)
        costRows.push_back({{formatDate(l.date), upperAscii(l.type), l.label, l.supplier, l.invoice,
                             formatAmount(l.amount)}});
    if (!costRows.empty())
        costRows.push_back({{"", "", "Total des frais", "", "", formatAmount(m.costTotal)}, true});

    const auto sumRow = [](const std::string& label, double untilCutoff, double all,
                           bool emphasis = false) {
        return TableRow{{label, formatAmount(untilCutoff), formatAmount(all)}, emphasis};
    };
    const std::vector<TableRow> kindRows = {
        sumRow("Prévision et autres", totals.untilCutoff.other, totals.all.other),
        sumRow("Fixe", totals.untilCutoff.fixed, totals.all.fixed),
        sumRow("Interne", totals.untilCutoff.internal, totals.all.internal),
        sumRow("Externe", totals.untilCutoff.external, totals.all.external),
        sumRow("Total", totals.untilCutoff.total, totals.all.total, true),
    };
    const std::string cutoffTitle = "Au " + instantDate(totals.monthEnd);

    const std::vector<TableRow> marginRows = {
        {{"Prix de vente TTC", formatAmount(in.salePrice)}},
        {{"Prix de reprise", formatAmount(-in.tradeInPrice)}},
        {{"Différence", formatAmount(m.difference)}, true},
        {{"TVA", formatAmount(-m.vat)}},
        {{"TPVO", formatAmount(in.tpvo)}},
        {{in.vatModeIndex == 1 ? "Marge brute HT (÷ 1,196)" : "Marge brute", formatAmount(m.gross)},
         true},
        {{"Total des frais", formatAmount(-m.costTotal)}},
        {{"Prix de la garantie", formatAmount(-in.warrantyPrice)}},
        {{"Marge nette", formatAmount(m.net)}, true},
    };

    plan.draw = [=](PdfDocument& doc) {
        doc.heading("Véhicule");
        doc.fields(vehicle, 4);
        doc.heading("Prix et frais fixes");
        doc.fields(prices, 4);
        doc.heading("Frais de remise en état");
        doc.table({{"Date", 0, Align::Left, true},
                   {"Type", 1.0},
                   {"Libellé", 2.9},
                   {"Fournisseur", 1.6},
                   {"N° facture", 1.1},
                   {"Montant HT", 0, Align::Right, true}},
                  costRows, "Aucun frais enregistré.");
        // The margin table's nine rows, its head and heading, with room for wrapped labels.
        doc.sideBySide(
            260,
            [&] {
                doc.heading("Totaux par nature");
                doc.table(
                    {{"Nature", 1.3}, {cutoffTitle, 1.2, Align::Right}, {"Tous", 1, Align::Right}},
                    kindRows);
            },
            [&] {
                doc.heading("TVA et marges");
                doc.table({{"Calcul", 2.3}, {"Montant", 1, Align::Right}}, marginRows);
            });
        doc.space(18);
        doc.signatures("Visa du vendeur", "Visa de la comptabilité");
    };
    return true;
}

} // namespace zelvan::reports
