// The write policy as one table over its rules, on a running server and both backends: field
// rights by group and record kind, the warranty columns, the accounting and invoice rules of
// cost lines, the cost grid's rights, photo links and the default photo, list maintenance and
// customers, for updates, inserts and deletes, with NULL, 0, an empty text and ordinary values.
// Every case is one salesman's account given the groups of the case, with a small fixture of its
// own; a refused write leaves every table as it was, an accepted one is written and audited.
// Group names are tried against names that are a prefix, a suffix or a part of the right's.

#include "support/both_backends.h"

#include <QtTest>

namespace {

const QString kUpd = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=";
const QString kIns = "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=";

// Groups a case may give the account: the standard ones and names close to them.
const QStringList kGroups = {"VENDEURS", "COMPTA",  "SUPERADMINS", "PROFID", "VENDEUR",
                             "ENDEURS",  "ENDEUR",  "COMPT",       "OMPTA",  "SUPERADMIN",
                             "ADMINS",   "UPERADM", "VENDEURS2",   "XCOMPTA"};

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

// Fixtures, each with ids of its own case so that no case sees another's rows.
QString costLine(int id, int idVO, const QString& accounting, const QString& invoice) {
    return QString("INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, DateFrevo, LibelleFrevo, "
                   "TypeFrevo, MontantHT, NComptable, NFacture) VALUES (%1, %2, '2024-11-02', "
                   "'Essai', 'INTERNE', 40, %3, %4)")
        .arg(id)
        .arg(idVO)
        .arg(accounting, invoice);
}
QString photoLink(int id, int idVO, int number) {
    return QString("INSERT INTO \"tVO - Liens Images\" (idImage, idVO, NumImage, NomImage, "
                   "DateImage) VALUES (%1, %2, %3, 'V%4-%5', NULL)")
        .arg(id)
        .arg(idVO)
        .arg(number)
        .arg(idVO, 7, 10, QChar('0'))
        .arg(number, 2, 10, QChar('0'));
}
QString customer(int id, const QString& concession) {
    return QString("INSERT INTO tClients (idClient, Concession, Site, idOwner, CliNom) VALUES "
                   "(%1, '%2', NULL, 1, 'ESSAI')")
        .arg(id)
        .arg(concession);
}
QString validatedWarranty(int idVO) {
    return QString("UPDATE tVehicles SET DateValidationGarantie = '2024-12-01' WHERE idVO = %1")
        .arg(idVO);
}

} // namespace

class TestWritePolicyRules : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString dump(bool withAudit = true) const { return server_->rowsDump(withAudit); }

    std::string request(const QString& target) const {
        std::string t;
        for (QChar ch : target)
            t += ch == ' '   ? std::string("%20")
                 : ch == '#' ? std::string("%23")
                             : QString(ch).toStdString();
        auto res = server_->client()->Get(server_->session(1) + t.substr(1));
        return res ? res->body : std::string("<no reply>");
    }

    QString groupsOf(int idUser) const {
        return server_->sql(QString("SELECT g.GroupName FROM tUserGroups ug JOIN tGroups g ON "
                                    "g.idGroup = ug.idGroup WHERE ug.idUser = %1 ORDER BY 1")
                                .arg(idUser));
    }

public:
    explicit TestWritePolicyRules(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        for (int i = 0; i < kGroups.size(); ++i)
            if (server_->sql("SELECT count(*) FROM tGroups WHERE GroupName = '" + kGroups[i] +
                             "'") == "0")
                QCOMPARE(server_->sql(QString("INSERT INTO tGroups (idGroup, GroupName) VALUES "
                                              "(%1, '%2')")
                                          .arg(100 + i)
                                          .arg(kGroups[i])),
                         QString());
    }
    void cleanupTestCase() { server_.reset(); }

    // clang-format off
    void rule_data() {
        QTest::addColumn<QString>("groups"); // the account's, ';' between them
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        const QString mine = "n'est pas modifiable par vos groupes";
        // Field rights on a used vehicle (101): PrixAchat is COMPTA;SUPERADMINS, Commentaires
        // VENDEURS;COMPTA;SUPERADMINS, whatever the value.
        for (const char* value : {"NULL", "0", "''", "'X'"}) {
            QTest::addRow("salesman sets the warranty type to %s", value) << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set TypeGarantie=" + value + " where (idVO=101)" << mine;
            QTest::addRow("salesman sets the remarks to %s", value) << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set Commentaires=" + value + " where (idVO=101)" << "";
            QTest::addRow("profid sets the remarks to %s", value) << "PROFID" << QStringList() << kUpd + "Update tVehicles set Commentaires=" + value + " where (idVO=101)" << mine;
        }
        for (const char* value : {"NULL", "0", "1500"})
            QTest::addRow("salesman sets the purchase price to %s", value) << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set PrixAchat=" + value + " where (idVO=102)" << mine;
        QTest::newRow("accountant sets the purchase price") << "COMPTA" << QStringList() << kUpd + "Update tVehicles set PrixAchat=1500 where (idVO=102)" << "";
        QTest::newRow("administrator sets the purchase price") << "SUPERADMINS" << QStringList() << kUpd + "Update tVehicles set PrixAchat=1600 where (idVO=102)" << "";
        QTest::newRow("salesman and profid set the purchase price") << "VENDEURS;PROFID" << QStringList() << kUpd + "Update tVehicles set PrixAchat=1700 where (idVO=102)" << mine;
        QTest::newRow("a right granted next to one refused") << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set Commentaires='X',PrixAchat=1 where (idVO=103)" << mine;
        for (const char* group : {"COMPT", "OMPTA", "XCOMPTA", "SUPERADMIN", "ADMINS", "UPERADM"})
            QTest::addRow("group %s sets the purchase price", group) << group << QStringList() << kUpd + "Update tVehicles set PrixAchat=1500 where (idVO=102)" << mine;
        for (const char* group : {"VENDEUR", "ENDEURS", "ENDEUR", "VENDEURS2"})
            QTest::addRow("group %s sets the remarks", group) << group << QStringList() << kUpd + "Update tVehicles set Commentaires='X' where (idVO=104)" << mine;

        // The record's kind decides the rights: DateUpdateCde is a new vehicle's field, the
        // administrators' alone, and no field of a used one; a management vehicle is priced by
        // the accountants.
        QTest::newRow("salesman dates a new vehicle's order change") << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set DateUpdateCde=#12/01/2024# where (idVO=140)" << mine;
        QTest::newRow("administrator dates a new vehicle's order change") << "SUPERADMINS" << QStringList() << kUpd + "Update tVehicles set DateUpdateCde=#12/01/2024# where (idVO=140)" << "";
        QTest::newRow("administrator dates a used vehicle's order change") << "SUPERADMINS" << QStringList() << kUpd + "Update tVehicles set DateUpdateCde=#12/01/2024# where (idVO=105)" << "n'est pas un champ de cette fiche";
        QTest::newRow("salesman prices a management vehicle") << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set PrixAchat=9000 where (idVO=170)" << mine;
        QTest::newRow("accountant prices a management vehicle") << "COMPTA" << QStringList() << kUpd + "Update tVehicles set PrixAchat=9000 where (idVO=170)" << "";

        // A new vehicle carries the fields the salesman cannot edit only empty or at 0.
        const QString newVehicle = kIns + "Insert into tVehicles (NVO,Site,InfoMarque,PrixAchat, idTVO, TypeVO, idVO, idOwner, Concession) Values (%1,'LYON','DACIA',%2, :NewID, 1, :NewIDbis,1, 'ZELVAN')";
        QTest::newRow("salesman's new vehicle, purchase price NULL") << "VENDEURS" << QStringList() << newVehicle.arg(91001).arg("NULL") << "";
        QTest::newRow("salesman's new vehicle, purchase price 0") << "VENDEURS" << QStringList() << newVehicle.arg(91002).arg("0") << "";
        QTest::newRow("salesman's new vehicle, purchase price 0.00") << "VENDEURS" << QStringList() << newVehicle.arg(91003).arg("0.00") << "";
        QTest::newRow("salesman's new vehicle, purchase price set") << "VENDEURS" << QStringList() << newVehicle.arg(91004).arg("5000.00") << mine;
        QTest::newRow("accountant's new vehicle, purchase price set") << "COMPTA" << QStringList() << newVehicle.arg(91005).arg("5000.00") << "";
        QTest::newRow("profid's new vehicle") << "PROFID" << QStringList() << newVehicle.arg(91006).arg("NULL") << mine;
        QTest::newRow("new vehicle with a warranty by a salesman") << "VENDEURS" << QStringList() << kIns + "Insert into tVehicles (NVO,Site,InfoMarque,TypeGarantie, idTVO, TypeVO, idVO, idOwner, Concession) Values (91007,'LYON','DACIA','3 MOIS', :NewID, 1, :NewIDbis,1, 'ZELVAN')" << mine;

        // A validated warranty: each of its four columns is the accountants' alone, whatever
        // the value; before validation the administrator sets them.
        const QStringList validated{validatedWarranty(110)};
        for (const char* set : {"TypeGarantie='12 MOIS'", "DureeGarantie=12", "PrixGarantie=300", "MtComIntermediaire=50", "TypeGarantie=NULL", "DureeGarantie=0", "PrixGarantie=NULL", "MtComIntermediaire=0"}) {
            QTest::addRow("administrator, validated warranty, %s", set) << "SUPERADMINS" << validated << kUpd + "Update tVehicles set " + set + " where (idVO=110)" << "garantie validée";
            QTest::addRow("accountant, validated warranty, %s", set) << "COMPTA" << validated << kUpd + "Update tVehicles set " + set + " where (idVO=110)" << "";
            QTest::addRow("administrator, warranty not validated, %s", set) << "SUPERADMINS" << QStringList() << kUpd + "Update tVehicles set " + set + " where (idVO=111)" << "";
        }
        QTest::newRow("administrator, validated warranty, among other columns") << "SUPERADMINS" << validated << kUpd + "Update tVehicles set Commentaires='X',MtComIntermediaire=75 where (idVO=110)" << "garantie validée";
        QTest::newRow("administrator, validated warranty, another column") << "SUPERADMINS" << validated << kUpd + "Update tVehicles set Commentaires='Y' where (idVO=110)" << "";

        // Cost lines: the grid's right to add and delete, the accounting number the
        // accountants', an accounted line changed and an invoiced one deleted only by them.
        const QString costUpd = kUpd + "Update [tVO - Frevo] set MontantHT=%1 where (idFrevo=%2)";
        const QString costDel = kUpd + "Delete * from [tVO - Frevo] where (idFrevo=%1)";
        const QString costIns = kIns + "Insert into [tVO - Frevo] (DateFrevo,LibelleFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values (#12/02/2024#,'Essai','interne',%1, 112, :NewID)";
        QTest::newRow("salesman adds a cost line") << "VENDEURS" << QStringList() << costIns.arg(0) << "";
        QTest::newRow("profid adds a cost line") << "PROFID" << QStringList() << costIns.arg(10) << "n'est pas permis à vos groupes";
        QTest::newRow("group VENDEUR adds a cost line") << "VENDEUR" << QStringList() << costIns.arg(10) << "n'est pas permis à vos groupes";
        QTest::newRow("salesman adds an accounted cost line") << "VENDEURS" << QStringList() << kIns + "Insert into [tVO - Frevo] (DateFrevo,NComptable,MontantHT, idVO, idFrevo ) Values (#12/02/2024#,'C-9',10, 112, :NewID)" << mine;
        QTest::newRow("salesman changes a plain line") << "VENDEURS" << QStringList{costLine(7001, 113, "NULL", "NULL")} << costUpd.arg(55).arg(7001) << "";
        QTest::newRow("profid changes a plain line") << "PROFID" << QStringList{costLine(7002, 113, "NULL", "NULL")} << costUpd.arg(55).arg(7002) << mine;
        QTest::newRow("salesman changes an accounted line") << "VENDEURS" << QStringList{costLine(7003, 113, "'C-1'", "NULL")} << costUpd.arg(55).arg(7003) << "comptabilisée";
        QTest::newRow("administrator changes an accounted line") << "SUPERADMINS" << QStringList{costLine(7004, 113, "'C-1'", "NULL")} << costUpd.arg(55).arg(7004) << "comptabilisée";
        QTest::newRow("accountant changes an accounted line") << "COMPTA" << QStringList{costLine(7005, 113, "'C-1'", "NULL")} << costUpd.arg(55).arg(7005) << "";
        QTest::newRow("group COMPT changes an accounted line") << "COMPT;VENDEURS" << QStringList{costLine(7006, 113, "'C-1'", "NULL")} << costUpd.arg(55).arg(7006) << "comptabilisée";
        QTest::newRow("salesman changes an invoiced line") << "VENDEURS" << QStringList{costLine(7007, 113, "NULL", "'FA-1'")} << costUpd.arg(55).arg(7007) << "";
        QTest::newRow("salesman changes a line of empty numbers") << "VENDEURS" << QStringList{costLine(7008, 113, "''", "''")} << costUpd.arg(55).arg(7008) << "";
        QTest::newRow("salesman sets the accounting number") << "VENDEURS" << QStringList{costLine(7009, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set NComptable='C-2' where (idFrevo=7009)" << mine;
        QTest::newRow("salesman empties the accounting number") << "VENDEURS" << QStringList{costLine(7010, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set NComptable='' where (idFrevo=7010)" << mine;
        QTest::newRow("salesman sets the accounting number to NULL") << "VENDEURS" << QStringList{costLine(7011, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set NComptable=NULL where (idFrevo=7011)" << mine;
        QTest::newRow("accountant sets the accounting number") << "COMPTA" << QStringList{costLine(7012, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set NComptable='C-2' where (idFrevo=7012)" << "";
        QTest::newRow("salesman sets the invoice number") << "VENDEURS" << QStringList{costLine(7013, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set NFacture='FA-2' where (idFrevo=7013)" << "";
        QTest::newRow("salesman sets a column outside the grid") << "VENDEURS" << QStringList{costLine(7014, 113, "NULL", "NULL")} << kUpd + "Update [tVO - Frevo] set idVO=114 where (idFrevo=7014)" << "ne se modifie pas";
        QTest::newRow("salesman deletes a plain line") << "VENDEURS" << QStringList{costLine(7020, 114, "NULL", "NULL")} << costDel.arg(7020) << "";
        QTest::newRow("profid deletes a plain line") << "PROFID" << QStringList{costLine(7021, 114, "NULL", "NULL")} << costDel.arg(7021) << "n'est pas permise à vos groupes";
        QTest::newRow("group ENDEURS deletes a plain line") << "ENDEURS" << QStringList{costLine(7022, 114, "NULL", "NULL")} << costDel.arg(7022) << "n'est pas permise à vos groupes";
        QTest::newRow("salesman deletes an invoiced line") << "VENDEURS" << QStringList{costLine(7023, 114, "NULL", "'FA-3'")} << costDel.arg(7023) << "facturée";
        QTest::newRow("administrator deletes an invoiced line") << "SUPERADMINS" << QStringList{costLine(7024, 114, "NULL", "'FA-3'")} << costDel.arg(7024) << "facturée";
        QTest::newRow("accountant deletes an invoiced line") << "COMPTA" << QStringList{costLine(7025, 114, "NULL", "'FA-3'")} << costDel.arg(7025) << "";
        QTest::newRow("salesman deletes a line of empty numbers") << "VENDEURS" << QStringList{costLine(7026, 114, "''", "''")} << costDel.arg(7026) << "";
        QTest::newRow("salesman deletes a vehicle's lines") << "VENDEURS" << QStringList{costLine(7027, 115, "NULL", "NULL")} << kUpd + "Delete * from [tVO - Frevo] where (idVO=115)" << "SUPERADMINS";
        QTest::newRow("group ADMINS deletes a vehicle's lines") << "ADMINS" << QStringList{costLine(7028, 115, "NULL", "NULL")} << kUpd + "Delete * from [tVO - Frevo] where (idVO=115)" << "SUPERADMINS";
        QTest::newRow("administrator deletes a vehicle's lines") << "SUPERADMINS" << QStringList{costLine(7029, 116, "NULL", "NULL")} << kUpd + "Delete * from [tVO - Frevo] where (idVO=116)" << "";

        // Photo links: deleting one is COMPTA;SUPERADMINS; the default photo is a photo of the
        // vehicle or none, set by anyone with a photo command.
        const QString unlink = kUpd + "Delete * From [tVO - Liens Images] where idVO=%1 and NomImage='V%2-01'";
        QTest::newRow("salesman unlinks a photo") << "VENDEURS" << QStringList{photoLink(9001, 130, 1)} << unlink.arg(130).arg(130, 7, 10, QChar('0')) << "n'est pas permise à vos groupes";
        QTest::newRow("group COMPT unlinks a photo") << "COMPT" << QStringList{photoLink(9002, 131, 1)} << unlink.arg(131).arg(131, 7, 10, QChar('0')) << "n'est pas permise à vos groupes";
        QTest::newRow("accountant unlinks a photo") << "COMPTA" << QStringList{photoLink(9003, 132, 1)} << unlink.arg(132).arg(132, 7, 10, QChar('0')) << "";
        QTest::newRow("accountant unlinks every photo") << "COMPTA" << QStringList{photoLink(9004, 133, 1)} << kUpd + "Delete * From [tVO - Liens Images] where idVO=133" << "SUPERADMINS";
        QTest::newRow("salesman sets the default photo") << "VENDEURS" << QStringList{photoLink(9005, 134, 1)} << kUpd + "Update tVehicles set NomImage='V0000134-01' where idVO=134" << "";
        QTest::newRow("salesman clears the default photo") << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set NomImage=NULL where idVO=101" << "";
        QTest::newRow("salesman sets an empty default photo") << "VENDEURS" << QStringList() << kUpd + "Update tVehicles set NomImage='' where idVO=135" << "cliché de ce véhicule";
        QTest::newRow("salesman sets another vehicle's photo") << "VENDEURS" << QStringList{photoLink(9006, 136, 1)} << kUpd + "Update tVehicles set NomImage='V0000136-01' where idVO=135" << "cliché de ce véhicule";
        QTest::newRow("profid sets the default photo") << "PROFID" << QStringList{photoLink(9007, 129, 1)} << kUpd + "Update tVehicles set NomImage='V0000129-01' where idVO=129" << "cliché par défaut";
        QTest::newRow("group VENDEUR clears the default photo") << "VENDEUR" << QStringList() << kUpd + "Update tVehicles set NomImage=NULL where idVO=102" << "cliché par défaut";

        // List maintenance is the administrators', by whole entries.
        const QString rubric = kUpd + "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('COULEUR', 0, '..' ,'%1')";
        QTest::newRow("administrator adds a list entry") << "SUPERADMINS" << QStringList() << rubric.arg("OCRE") << "";
        for (const char* group : {"COMPTA", "SUPERADMIN", "ADMINS", "UPERADM"})
            QTest::addRow("group %s adds a list entry", group) << group << QStringList() << rubric.arg("OCRE 2") << "SUPERADMINS";
        QTest::newRow("administrator removes a list entry") << "SUPERADMINS" << QStringList{"INSERT INTO ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) VALUES ('COULEUR', 0, '..', 'SAUMON')"} << kUpd + "Delete * From ListRubrics where RubricType='COULEUR' and RubricText='SAUMON'" << "";
        QTest::newRow("salesman removes a list entry") << "VENDEURS" << QStringList{"INSERT INTO ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) VALUES ('COULEUR', 0, '..', 'PRUNE')"} << kUpd + "Delete * From ListRubrics where RubricType='COULEUR' and RubricText='PRUNE'" << "SUPERADMINS";
        QTest::newRow("a whole list removed") << "SUPERADMINS" << QStringList() << kUpd + "Delete * From ListRubrics where RubricType='COULEUR'" << "toute sa clé";
        QTest::newRow("a list entry without its index") << "SUPERADMINS" << QStringList() << kUpd + "Insert into ListRubrics (RubricType, RubricItem, RubricText) Values ('COULEUR', '..' ,'OCRE 3')" << "exactement ses colonnes";
        QTest::newRow("a list entry with one more column") << "SUPERADMINS" << QStringList() << kUpd + "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText, idRubric) Values ('COULEUR', 0, '..' ,'OCRE 4', 99)" << "exactement ses colonnes";
        QTest::newRow("a list entry renamed") << "SUPERADMINS" << QStringList() << kUpd + "Update ListRubrics set RubricText='X' where RubricType='COULEUR' and RubricText='OCRE'" << "s'ajoutent ou se suppriment";
        QTest::newRow("administrator adds a model") << "SUPERADMINS" << QStringList() << kUpd + "Insert into ListModels (VMarque, VModele) Values ('DACIA', 'BIGSTER')" << "";
        QTest::newRow("salesman adds a model") << "VENDEURS" << QStringList() << kUpd + "Insert into ListModels (VMarque, VModele) Values ('DACIA', 'SPRING')" << "SUPERADMINS";
        QTest::newRow("a brand's models removed") << "SUPERADMINS" << QStringList() << kUpd + "Delete * From ListModels where VMarque='DACIA'" << "toute sa clé";
        const QString version = kUpd + "Insert into ListVersions (VMarque, VModele, VVersion, VConcession) Values ('DACIA', 'SANDERO', '%1', '%2')";
        QTest::newRow("administrator adds a version") << "SUPERADMINS" << QStringList() << version.arg("ESSAI 1", "ZELVAN") << "";
        QTest::newRow("a version for another dealership") << "SUPERADMINS" << QStringList() << version.arg("ESSAI 2", "ALPES") << "concession de l'utilisateur";
        QTest::newRow("a version for no dealership") << "SUPERADMINS" << QStringList() << kUpd + "Insert into ListVersions (VMarque, VModele, VVersion, VConcession) Values ('DACIA', 'SANDERO', 'ESSAI 3', NULL)" << "concession de l'utilisateur";
        QTest::newRow("another dealership's version removed") << "SUPERADMINS" << QStringList{"INSERT INTO ListVersions (VMarque, VModele, VVersion, VConcession) VALUES ('DACIA', 'SANDERO', 'ESSAI 4', 'ALPES')"} << kUpd + "Delete * From ListVersions where VMarque='DACIA' and VModele='SANDERO' and VVersion='ESSAI 4' and VConcession='ALPES'" << "concession de l'utilisateur";
        QTest::newRow("own version removed") << "SUPERADMINS" << QStringList{"INSERT INTO ListVersions (VMarque, VModele, VVersion, VConcession) VALUES ('DACIA', 'SANDERO', 'ESSAI 5', 'ZELVAN')"} << kUpd + "Delete * From ListVersions where VMarque='DACIA' and VModele='SANDERO' and VVersion='ESSAI 5' and VConcession='ZELVAN'" << "";

        // Customers: CliNom is VENDEURS;PROFID;SUPERADMINS; a delete is the administrators'.
        const QString rename = kUpd + "Update tClients set CliNom=%1 where (idClient=%2)";
        int id = 9100;
        for (const char* value : {"NULL", "''", "'DURAND'"}) {
            ++id;
            QTest::addRow("profid renames a customer to %s", value) << "PROFID" << QStringList{customer(id, "ZELVAN")} << rename.arg(value).arg(id) << "";
            QTest::addRow("accountant renames a customer to %s", value) << "COMPTA" << QStringList{customer(id + 10, "ZELVAN")} << rename.arg(value).arg(id + 10) << mine;
        }
        QTest::newRow("groups ENDEURS and OMPTA rename a customer") << "ENDEURS;OMPTA" << QStringList{customer(9121, "ZELVAN")} << rename.arg("'X'").arg(9121) << mine;
        QTest::newRow("salesman renames another dealership's customer") << "VENDEURS" << QStringList{customer(9122, "ALPES")} << rename.arg("'X'").arg(9122) << "introuvable";
        QTest::newRow("salesman moves a customer") << "VENDEURS" << QStringList{customer(9123, "ZELVAN")} << kUpd + "Update tClients set Concession='ALPES' where (idClient=9123)" << "ne se modifie pas";
        QTest::newRow("salesman deletes a customer") << "VENDEURS" << QStringList{customer(9124, "ZELVAN")} << kUpd + "Delete * From tClients where (idClient=9124)" << "SUPERADMINS";
        QTest::newRow("group SUPERADMIN deletes a customer") << "SUPERADMIN" << QStringList{customer(9125, "ZELVAN")} << kUpd + "Delete * From tClients where (idClient=9125)" << "SUPERADMINS";
        QTest::newRow("administrator deletes a customer") << "SUPERADMINS" << QStringList{customer(9126, "ZELVAN")} << kUpd + "Delete * From tClients where (idClient=9126)" << "";
        QTest::newRow("administrator deletes another dealership's customer") << "SUPERADMINS" << QStringList{customer(9127, "ALPES")} << kUpd + "Delete * From tClients where (idClient=9127)" << "introuvable";

        // After the fixtures: a new customer takes the next free id.
        const QString newCustomer = kIns + "Insert into tClients (CliNom,idOwner, Concession) Values (%1,1, 'ZELVAN')";
        QTest::newRow("profid adds a customer") << "PROFID" << QStringList() << newCustomer.arg("'NOUVEAU'") << "";
        QTest::newRow("accountant adds a named customer") << "COMPTA" << QStringList() << newCustomer.arg("'NOUVEAU'") << mine;

        // Vehicles are deleted by the administrators alone.
        QTest::newRow("salesman deletes a vehicle") << "VENDEURS" << QStringList() << kUpd + "Delete * From tVehicles where idVO=160" << "SUPERADMINS";
        QTest::newRow("group ADMINS deletes a vehicle") << "ADMINS" << QStringList() << kUpd + "Delete * From tVehicles where idVO=160" << "SUPERADMINS";
        QTest::newRow("administrator deletes a vehicle") << "SUPERADMINS" << QStringList() << kUpd + "Delete * From tVehicles where idVO=161" << "";
    }
    // clang-format on
    void rule() {
        QFETCH(QString, groups);
        QFETCH(QStringList, fixture);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        QCOMPARE(server_->sql("DELETE FROM tUserGroups WHERE idUser = 1"), QString());
        for (const QString& g : groups.split(';'))
            QCOMPARE(server_->sql("INSERT INTO tUserGroups (idUser, idGroup) SELECT 1, idGroup "
                                  "FROM tGroups WHERE GroupName = '" +
                                  g + "'"),
                     QString());
        QStringList expected = groups.split(';');
        expected.sort();
        QCOMPARE(groupsOf(1), expected.join('\n'));
        for (const QString& statement : fixture)
            QCOMPARE(server_->sql(statement), QString());

        const QString before = dump();
        const QString rowsBefore = dump(false);
        const QString audits = server_->sql("SELECT count(*) FROM tAudit");
        const std::string reply = request(target);
        if (!refusal.isEmpty()) {
            QVERIFY2(child(reply, "LogItem").contains(refusal), reply.c_str());
            QCOMPARE(dump(), before);
            return;
        }
        // On SQLite the delete's reference check on tActions meets the authorizer, which
        // refuses reading a table the statement does not name: the policy's yes is lost.
        if (backend_ == Backend::Sqlite)
            QEXPECT_FAIL("administrator deletes a customer",
                         "SQLite refuses a customer's delete: its authorizer blocks the read of "
                         "tActions that the foreign key's check makes",
                         Abort);
        QVERIFY2(child(reply, "LogItems").isEmpty(), reply.c_str());
        QCOMPARE(server_->sql("SELECT count(*) FROM tAudit"), QString::number(audits.toInt() + 1));
        const QString verb = target.section("SQLExecute=", 1).section(' ', 0, 0).toUpper();
        QCOMPARE(server_->sql("SELECT Action FROM tAudit ORDER BY idAudit DESC LIMIT 1"), verb);
        // Something beside the audit changed: the write itself.
        QVERIFY(dump(false) != rowsBefore);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestWritePolicyRules)
#include "test_write_policy_rules.moc"
