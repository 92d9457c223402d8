// The customer sheet: identity, contact details and the follow-up actions.

#include "reports/report_format.h"
#include "reports/sheets.h"

#include <cmath>

namespace zelvan::reports {

bool customerSheet(DbConnection& db, const Row& c, const PrintTime& printed, SheetPlan& plan,
                   std::string& error) {
    std::vector<Row> actions;
    if (!readRows(db,
                  "SELECT * FROM tActions WHERE idClient = ?1 "
                  "ORDER BY DateAction IS NULL, DateAction, idAction",
                  std::llround(c.number("idClient")), actions, error))
        return false;

    const std::string name =
        joined({c.text("CliCivilite"), c.text("CliNom"), c.text("CliPrenom")}, " ");
    plan.header = dealershipHeader(db, c);
    plan.header.title = "Fiche client";
    plan.header.subtitle = joined({"Client n° " + c.text("idClient"), name}, " · ");
    plan.header.footerLeft =
        "Données personnelles confidentielles, à usage interne. Éditée le " + printed.text + ".";
    plan.title = "Fiche client " + name;

    const std::vector<LabelValue> identity = {
        {"Civilité", c.text("CliCivilite")},
        {"Nom", c.text("CliNom")},
        {"Prénom", c.text("CliPrenom")},
        {"Date de naissance", formatDate(c.text("CliDateNaissance"))},
        {"Origine du contact", c.text("CliOrigine")},
        {"Client depuis le", formatDate(c.text("CliDateCreation"))},
    };
    const std::vector<LabelValue> address = {
        {"Adresse", c.text("CliAdresse")},
        {"Code postal et ville", joined({c.text("CliCP"), c.text("CliVille")}, " ")},
    };
    const std::vector<LabelValue> contact = {
        {"Téléphone", c.text("CliTelephone")},
        {"Portable", c.text("CliPortable")},
        {"E-mail", c.text("CliEmail")},
    };

    std::vector<TableRow> rows;
    for (const Row& a : actions)
        rows.push_back(
            {{formatDate(a.text("DateAction")), a.text("idCom"), a.text("TypeAction"),
              a.text("SujetAction"), a.text("Comment"), formatDate(a.text("DateRelance")),
              a.text("RidCom"), a.text("RObjetAction")}});

    plan.draw = [=](PdfDocument& doc) {
        doc.heading("Identité");
        doc.fields(identity, 3);
        doc.heading("Coordonnées");
        doc.fields(address, 2);
        doc.fields(contact, 3);
        if (!c.text("CliCommentaires").empty()) {
            doc.heading("Notes");
            doc.paragraph(c.text("CliCommentaires"), {9.5, false, false, palette::kInk});
        }
        doc.heading("Suivi des actions");
        doc.table({{"Date", 0, Align::Left, true},
                   {"Par", 0, Align::Left, true},
                   {"Type", 1.0},
                   {"Sujet", 1.2},
                   {"Commentaire", 2.6},
                   {"Relance", 0, Align::Left, true},
                   {"Suivi par", 0, Align::Left, true},
                   {"Objet relance", 1.2}},
                  rows, "Aucune action enregistrée.");
    };
    return true;
}

} // namespace zelvan::reports
