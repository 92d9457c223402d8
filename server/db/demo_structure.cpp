#include "db/demo_structure.h"

#include "db/database.h"

#include <vector>

namespace zelvan {
namespace {

// Control kinds and value kinds of the description.
constexpr int kButton = 104, kEdit = 109, kListBox = 110, kChoice = 111, kChoiceIndex = 112,
              kLabelOnly = 120;
constexpr int kDate = 1, kText = 2, kYesNo = 3, kInt = 4, kDecimal = 5;

// Rights: who may edit what.
const char* const kSales = "VENDEURS;COMPTA;SUPERADMINS";
const char* const kAccounts = "COMPTA;SUPERADMINS";
const char* const kProfid = "VENDEURS;PROFID;SUPERADMINS";

struct Entry {
    std::string descInfo;
    int idNum = -1; // page entries only
    std::string txtInfo, vInfo;
    int tControl = 0, tInfo = 0, left = 0, top = 0, width = 0, height = 0, length = 0, color = 0;
    std::string tag, notNull, fieldInfo, defval;
};

// Four columns on a 1024-pixel form. Captions sit left of their field (48 pixels of room
// in the second column, 22 beyond 400 pixels), so long captions go in the first column and
// the right-hand columns hold short ones.
constexpr int kColumnPx[] = {93, 330, 590, 830};
constexpr int kColumnWidthPx[] = {180, 180, 110, 170};
constexpr int kRowPx = 26;

struct Layout {
    std::vector<Entry>& out;
    std::string group;

    void field(int col, int row, std::string vInfo, std::string caption, int tControl, int tInfo,
               std::string tag, std::string fieldInfo = {}, std::string defval = {},
               bool mandatory = false, int rows = 1, int widthPx = 0) {
        Entry e;
        e.descInfo = group;
        e.vInfo = std::move(vInfo);
        e.txtInfo = std::move(caption);
        e.tControl = tControl;
        e.tInfo = tInfo;
        e.left = kColumnPx[col] * 15;
        // Twips: the loader subtracts 35 pixels from the top.
        e.top = (20 + row * kRowPx + 35) * 15;
        e.width = (widthPx ? widthPx : kColumnWidthPx[col]) * 15;
        e.height = (rows * kRowPx - 6) * 15;
        e.length = tInfo == kText && tControl == kEdit ? 80 : 0;
        e.color = tag == kAccounts ? 0x800000 : 0; // accounting fields in dark blue
        e.tag = std::move(tag);
        e.notNull = mandatory ? "TRUE" : "FALSE";
        e.fieldInfo = std::move(fieldInfo);
        e.defval = std::move(defval);
        out.push_back(std::move(e));
    }
    // A key field: no control, width 0; it makes the WHERE clause of the tab's updates.
    void key(std::string vInfo) {
        Entry e;
        e.descInfo = group;
        e.vInfo = std::move(vInfo);
        e.tControl = kEdit;
        e.tInfo = kInt;
        e.notNull = "FALSE";
        out.push_back(std::move(e));
    }
};

void page(std::vector<Entry>& out, const std::string& kind, int n, std::string caption,
          std::string group, std::string table, std::string prefix) {
    Entry e;
    e.descInfo = kind;
    e.idNum = n;
    e.txtInfo = std::move(caption);
    e.vInfo = std::move(group);
    e.tag = std::move(table);
    e.defval = std::move(prefix);
    out.push_back(std::move(e));
}

// Fields common to the vehicle tabs: identification and description (columns 0 and 1).
void vehicleIdentity(Layout& l, bool newVehicle) {
    l.key("idVO");
    l.field(0, 0, "NVO", "N° de stock", kEdit, kInt, kSales, {}, {}, true);
    l.field(0, 1, "Site", "Site", kChoice, kText, kSales, {}, {}, true);
    l.field(0, 2, "InfoMarque", "Marque", kChoice, kText, kSales, {}, {}, true);
    l.field(0, 3, "InfoModele", "Modèle", kChoice, kText, kSales,
            newVehicle ? "" : "ListModels;InfoModele");
    if (newVehicle)
        l.field(0, 4, "InfoTypeVersion", "Type version", kChoice, kText, kSales,
                "ListVersions;InfoTypeVersion");
    l.field(0, newVehicle ? 5 : 4, "InfoVersion", "Version", kEdit, kText, kSales);
    l.field(0, newVehicle ? 6 : 5, "InfoCouleur", "Couleur", kChoice, kText, kSales,
            "ListRubrics;COULEUR");
    l.field(0, newVehicle ? 7 : 6, "Energie", "Energie", kChoice, kText, kSales,
            "ListRubrics;ENERGIE");
    l.field(1, 0, "Immatriculation", "Immat.", kEdit, kText, kSales);
    l.field(1, 1, "NumeroSerie", "VIN", kEdit, kText, kSales);
    l.field(1, 2, "MEC", "MEC", kEdit, kDate, kSales);
    l.field(1, 3, "CV", "CV", kEdit, kInt, kSales);
    l.field(1, 4, "KMS", "Kms", kEdit, kInt, kSales);
}

void usedVehicle(std::vector<Entry>& out) {
    const std::string kind = "_TVO";
    page(out, kind, 0, "Véhicule d'occasion", "VO_Fiche", "tVehicles", "c");
    page(out, kind, 1, "Véhicule d'occasion", "VO_Vehicule", "tVehicles", "c");
    page(out, kind, 5, "Frevo", "VO_Frevo", "tVO - Frevo", "c");
    page(out, kind, 6, "Clichés", "VO_Cliches", "tVO - Liens Images", "c");

    Layout l{out, "VO_Vehicule"};
    vehicleIdentity(l, false);
    l.field(0, 7, "PremiereMain", "1ère main", kChoice, kYesNo, kSales);
    l.field(0, 8, "Fournisseur", "Provenance", kChoice, kText, kSales, "ListRubrics;FOURNISSEUR");
    l.field(0, 9, "Destination", "Destination", kChoice, kText, kSales, "ListRubrics;DESTINATION");
    l.field(0, 10, "Vendeur", "Vendeur", kChoice, kText, kSales, "ListRubrics;VENDEUR");
    l.field(0, 11, "Acheteur", "Acheteur", kEdit, kText, kSales);
    l.field(0, 12, "TypeGarantie", "Garantie", kChoice, kText, kAccounts, "ListRubrics;GARANTIE");
    l.field(0, 13, "DureeGarantie", "Durée (mois)", kEdit, kInt, kAccounts);
    l.field(0, 14, "DateValidationGarantie", "Valid. garantie", kEdit, kDate, kAccounts);
    l.field(0, 15, "Commentaires", "Remarques", kEdit, kText, kSales, {}, {}, false, 3, 420);

    l.field(1, 5, "DateEntree", "Entrée", kEdit, kDate, kSales, {}, "now");
    l.field(1, 6, "DateOrdre", "Ordre", kEdit, kDate, kSales);
    l.field(1, 7, "DateDisponibilite", "Dispo", kEdit, kDate, kSales);
    l.field(1, 8, "DateLivraison", "Livré le", kEdit, kDate, kSales);
    l.field(1, 9, "DatePaiement", "Payé le", kEdit, kDate, kAccounts);
    l.field(1, 10, "DatePresFinancement", "Financ.", kEdit, kDate, kSales);
    l.field(1, 11, "VFinancement", "Mt fin.", kEdit, kDecimal, kSales);
    l.field(1, 12, "ComFinPrevue", "Prév.", kEdit, kDecimal, kAccounts);
    l.field(1, 13, "ComFinRecue", "Reçue", kEdit, kDecimal, kAccounts);

    // Prices, VAT mode and margins: column 2 holds the inputs, column 3 the results (their
    // captions stand above them).
    l.field(2, 0, "PrixAchat", "P.A.", kEdit, kDecimal, kAccounts);
    l.field(2, 1, "PrixVente", "P.V.", kEdit, kDecimal, kSales);
    l.field(2, 2, "PrixReprise", "Rep.", kEdit, kDecimal, kSales);
    l.field(2, 3, "MontantReprise", "M.R.", kEdit, kDecimal, kSales);
    l.field(2, 4, "TPVO", "TPVO", kEdit, kDecimal, kAccounts);
    l.field(2, 5, "PrixGarantie", "Gar.", kEdit, kDecimal, kAccounts);
    l.field(2, 6, "ModeTVA", "TVA", kChoiceIndex, kInt, kAccounts, {}, "1");
    l.field(2, 7, "MtComVendeur", "Com.", kEdit, kDecimal, kAccounts);
    l.field(2, 8, "MtComIntermediaire", "Int.", kEdit, kDecimal, kAccounts);
    l.field(3, 1, "TotFrevo", "Total Frevo", kLabelOnly, 0, kSales);
    l.field(3, 3, "cTVA", "TVA", kLabelOnly, 0, kSales);
    l.field(3, 5, "MBrute", "Marge brute", kLabelOnly, 0, kSales);
    l.field(3, 7, "MNette", "Marge nette", kLabelOnly, 0, kSales);
    l.field(3, 9, "zFeuilleMarge", "", kButton, 0, kAccounts);

    Layout c{out, "VO_Frevo"};
    c.key("idVO");
    // Totals under the grid: the FDM column is never written, the totals column keeps the
    // stored copies of tVehicles up to date.
    const char* kinds[][3] = {{"FrevoPrevision", "FrevoPrevFDM", "Prévision"},
                              {"FrevoFixe", "FrevoFixeFDM", "Fixe"},
                              {"FrevoInterne", "FrevoIntFDM", "Interne"},
                              {"FrevoExterne", "FrevoExtFDM", "Externe"},
                              {"Frevo", "FrevoTotFDM", "Total"}};
    for (int i = 0; i < 5; ++i) {
        // Read-only on the form: the right only keeps them readable.
        c.field(0, 16 + i, kinds[i][1], kinds[i][2], kEdit, kDecimal, kSales);
        c.field(1, 16 + i, kinds[i][0], "", kEdit, kDecimal, kSales);
    }

    Layout p{out, "VO_Cliches"};
    p.key("idVO");
    p.field(2, 0, "NomImage", "", kEdit, kText, "SUPERADMINS");
    p.field(2, 20, "zCmdAssociateImage", "", kButton, 0, kSales);
    p.field(2, 21, "zCmdAssociateImageBlur", "", kButton, 0, kSales);
    p.field(3, 20, "zCmdDefaultImageVO", "", kButton, 0, kSales);
    p.field(3, 21, "zCmdDeleteImageVO", "", kButton, 0, kAccounts);
}

void managementVehicle(std::vector<Entry>& out) {
    const std::string kind = "_TVD";
    page(out, kind, 0, "Véhicule de direction", "VD_Fiche", "tVehicles", "cVD");
    page(out, kind, 2, "VD / Démonstration", "VD_Vehicule", "tVehicles", "cVD");
    page(out, kind, 6, "Clichés", "VO_Cliches", "tVO - Liens Images", "c");

    Layout l{out, "VD_Vehicule"};
    vehicleIdentity(l, true);
    l.field(0, 8, "StatutVD", "Statut VD", kChoice, kText, kSales, "ListRubrics;STATUTVD");
    l.field(0, 9, "Vendeur", "Affecté à", kChoice, kText, kSales, "ListRubrics;VENDEUR");
    l.field(0, 10, "Commentaires", "Remarques", kEdit, kText, kSales, {}, {}, false, 3, 420);
    l.field(1, 5, "DateEntree", "Entrée", kEdit, kDate, kSales, {}, "now");
    l.field(1, 6, "DateLivraison", "Livré le", kEdit, kDate, kSales);
    l.field(1, 7, "DateAnnulation", "Sortie", kEdit, kDate, kSales);
    l.field(2, 0, "PrixCatalogue", "Cat.", kEdit, kDecimal, kSales);
    l.field(2, 1, "PrixAchat", "P.A.", kEdit, kDecimal, kAccounts);
    l.field(2, 2, "PrixVente", "P.V.", kEdit, kDecimal, kSales);
    l.field(2, 5, "InfoOptions", "Options", kListBox, kText, kSales, "Options;VDOPTIONS", {}, false,
            8);
}

void newVehicle(std::vector<Entry>& out) {
    const std::string kind = "_TVN";
    page(out, kind, 0, "Véhicule neuf", "VN_Fiche", "tVehicles", "cVN");
    page(out, kind, 3, "Véhicule neuf", "VN_Vehicule", "tVehicles", "cVN");

    Layout l{out, "VN_Vehicule"};
    vehicleIdentity(l, true);
    l.field(0, 8, "StatutVN", "Statut", kChoice, kText, kSales, "ListRubrics;STATUTVN");
    l.field(0, 9, "Acheteur", "Client", kEdit, kText, kSales);
    l.field(0, 10, "Vendeur", "Vendeur", kChoice, kText, kSales, "ListRubrics;VENDEUR");
    l.field(0, 11, "Destination", "Destination", kChoice, kText, kSales, "ListRubrics;DESTINATION");
    l.field(0, 15, "Commentaires", "Remarques", kEdit, kText, kSales, {}, {}, false, 3, 420);
    // Order dates.
    l.field(1, 5, "DateOrdre", "Cde", kEdit, kDate, kSales, {}, "now");
    l.field(1, 6, "DateCdeVW", "Usine", kEdit, kDate, kSales);
    l.field(1, 7, "DateFabrication", "Fabr.", kEdit, kDate, kSales);
    l.field(1, 8, "DateFacture", "Facturé", kEdit, kDate, kAccounts);
    l.field(1, 9, "DateDeclareLivre", "Déclaré", kEdit, kDate, kSales);
    l.field(1, 10, "DateLivraison", "Livré le", kEdit, kDate, kSales);
    l.field(1, 11, "DateDebutGarantie", "Gar.", kEdit, kDate, kSales);
    l.field(1, 12, "DatePaiement", "Payé le", kEdit, kDate, kAccounts);
    l.field(1, 13, "DateAnnulation", "Annulé", kEdit, kDate, kSales);
    l.field(1, 14, "DateUpdateCde", "Modif.", kEdit, kDate, "SUPERADMINS");
    l.field(2, 0, "PrixCatalogue", "Cat.", kEdit, kDecimal, kSales);
    l.field(2, 1, "PrixVente", "P.V.", kEdit, kDecimal, kSales);
    l.field(2, 2, "ReprPrix", "Rep.", kEdit, kDecimal, kSales);
    l.field(2, 3, "VFinancement", "Fin.", kEdit, kDecimal, kSales);
    l.field(2, 4, "ComFinPrevue", "Prév.", kEdit, kDecimal, kAccounts);
    l.field(2, 5, "ComFinRecue", "Reçu", kEdit, kDecimal, kAccounts);
    l.field(2, 7, "InfoOptions", "Options", kListBox, kText, kSales, "Options;VNOPTIONS", {}, false,
            8);
}

void customer(std::vector<Entry>& out) {
    const std::string kind = "_TCL";
    page(out, kind, 0, "Client", "CL_Fiche", "tClients", "c");
    page(out, kind, 7, "Client", "CL_Client", "tClients", "c");

    Layout l{out, "CL_Client"};
    l.key("idClient");
    l.field(0, 0, "CliCivilite", "Civilité", kChoice, kText, kProfid, "ListRubrics;CIVILITE");
    l.field(0, 1, "CliNom", "Nom", kEdit, kText, kProfid, {}, {}, true);
    l.field(0, 2, "CliPrenom", "Prénom", kEdit, kText, kProfid);
    l.field(0, 3, "CliAdresse", "Adresse", kEdit, kText, kProfid, {}, {}, false, 1, 420);
    l.field(0, 4, "CliCP", "Code postal", kEdit, kText, kProfid);
    l.field(0, 5, "CliVille", "Ville", kEdit, kText, kProfid);
    l.field(0, 6, "Site", "Site", kChoice, kText, kProfid, {}, {}, true);
    l.field(1, 0, "CliTelephone", "Tél.", kEdit, kText, kProfid);
    l.field(1, 1, "CliPortable", "Port.", kEdit, kText, kProfid);
    l.field(1, 2, "CliEmail", "Email", kEdit, kText, kProfid);
    l.field(1, 4, "CliDateNaissance", "Né(e)", kEdit, kDate, kProfid);
    l.field(1, 5, "CliDateCreation", "Créé", kEdit, kDate, "SUPERADMINS", {}, "now");
    l.field(1, 6, "CliOrigine", "Origine", kChoice, kText, kProfid, "ListRubrics;ORIGINE");
    l.field(0, 7, "CliCommentaires", "Notes", kEdit, kText, kProfid, {}, {}, false, 3, 420);
}

// Grid columns: entry k configures column k (width in pixels here: a grid is not a form).
void gridColumns(std::vector<Entry>& out) {
    struct Col {
        const char* vInfo;
        const char* caption;
        int tControl, tInfo, width;
        const char* tag;
    };
    const Col frevo[] = {
        {"idFrevo", "N°", kEdit, kInt, 40, "COMPTA;VENDEURS;SUPERADMINS"},
        {"DateFrevo", "Date", kEdit, kDate, 90, "COMPTA;VENDEURS;SUPERADMINS"},
        {"LibelleFrevo", "Libellé", kChoice, kText, 200, "COMPTA;VENDEURS;SUPERADMINS"},
        {"NComptable", "N° comptable", kEdit, kText, 90, "COMPTA"},
        {"NomFournisseur", "Fournisseur", kChoice, kText, 194, "COMPTA;VENDEURS;SUPERADMINS"},
        {"NFacture", "N° facture", kEdit, kText, 90, "COMPTA;VENDEURS;SUPERADMINS"},
        {"TypeFrevo", "Type", kChoice, kText, 80, "COMPTA;VENDEURS;SUPERADMINS"},
        {"MontantHT", "Montant HT", kEdit, kDecimal, 90, "COMPTA;VENDEURS;SUPERADMINS"},
    };
    for (const auto& c : frevo) {
        Entry e;
        e.descInfo = "gFrev";
        e.vInfo = c.vInfo;
        e.txtInfo = c.caption;
        e.tControl = c.tControl;
        e.tInfo = c.tInfo;
        e.width = c.width;
        e.tag = c.tag;
        e.notNull = "FALSE";
        out.push_back(e);
    }
    const Col actions[] = {
        {"DateAction", "Date Action:", kEdit, kDate, 90, kProfid},
        {"idCom", "Vendeur", kChoice, kText, 90, kProfid},
        {"TypeAction", "Type", kChoice, kText, 110, kProfid},
        {"SujetAction", "Sujet", kChoice, kText, 150, kProfid},
        {"Comment", "Commentaire", kEdit, kText, 260, kProfid},
        {"DateRelance", "Relance le", kEdit, kDate, 90, kProfid},
        {"RidCom", "Relance par", kChoice, kText, 90, kProfid},
        {"RObjetAction", "Objet relance", kChoice, kText, 150, kProfid},
    };
    for (const auto& c : actions) {
        Entry e;
        e.descInfo = "gAct";
        e.vInfo = c.vInfo;
        e.txtInfo = c.caption;
        e.tControl = c.tControl;
        e.tInfo = c.tInfo;
        e.width = c.width;
        e.tag = c.tag;
        e.notNull = "FALSE";
        out.push_back(e);
    }
}

} // namespace

bool insertDemoStructure(DbConnection& db, std::string& error) {
    std::vector<Entry> all;
    usedVehicle(all);
    managementVehicle(all);
    newVehicle(all);
    customer(all);
    gridColumns(all);

    Statement st(db, "INSERT INTO tStructure (descInfo, idNum, txtInfo, vInfo, tControl, tInfo,"
                     " \"left\", \"top\", width, height, length, color, tag, \"notNull\", enabled,"
                     " fieldInfo, defval) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!st) {
        error = db.errorMessage();
        return false;
    }
    for (const auto& e : all) {
        st.reset();
        st.bind(1, e.descInfo);
        if (e.idNum >= 0)
            st.bind(2, static_cast<long long>(e.idNum));
        st.bind(3, e.txtInfo);
        st.bind(4, e.vInfo);
        if (e.idNum < 0) {
            const int ints[] = {e.tControl, e.tInfo,  e.left,   e.top,
                                e.width,    e.height, e.length, e.color};
            for (int i = 0; i < 8; ++i)
                st.bind(5 + i, static_cast<long long>(ints[i]));
            st.bind(14, e.notNull);
            st.bind(15, std::string("True"));
            st.bind(16, e.fieldInfo);
        }
        st.bind(13, e.tag);
        st.bind(17, e.defval);
        if (!st.run()) {
            error = db.errorMessage();
            return false;
        }
    }
    return true;
}

} // namespace zelvan
