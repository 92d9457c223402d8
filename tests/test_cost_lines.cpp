// The reconditioning cost grid's columns, lines and statements, and the totals and margins
// computed from them.

#include "costs/cost_lines.h"
#include "costs/cost_totals.h"
#include "view/data_rights.h"

#include <QMap>
#include <QTest>

using namespace zelvan;

// Makes CostIcon storable in a QVariant, which lineState needs for its "icon" column. The macro
// has to stand at global scope, so it sits before the anonymous namespace and relies on the using
// directive above to find the name.
Q_DECLARE_METATYPE(CostIcon)

namespace {

using Edits = QMap<int, QString>; // cell number to the value the user leaves in it

// Eight of the nine "gFrev" entries are taken; the page field and the actions grid's entries
// between them must not shift the cells.
const QString kStruct = QStringLiteral(
    "<AxStruct><axStructS>"
    "<axStruct><descInfo>_TVO</descInfo><vInfo>cPrixVente</vInfo><tag>vente</tag><tInfo>5</tInfo>"
    "<width>80</width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>idFrevo</vInfo><tInfo>4</tInfo><txtInfo>N°</"
    "txtInfo>"
    "<width>0</width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>DateFrevo</vInfo><tag>Atelier;Compta</"
    "tag><tInfo>1</tInfo>"
    "<tControl>109</tControl><notNull>True</notNull><txtInfo>Date</txtInfo><width>116</width></"
    "axStruct>"
    "<axStruct><descInfo>gAct</descInfo><vInfo>idAction</vInfo><tInfo>4</tInfo><width>0</width></"
    "axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>LibelleFrevo</vInfo><tag>atelier</tag><tInfo>2</"
    "tInfo>"
    "<notNull>yes</notNull><txtInfo>Frais &amp; travaux</txtInfo><width></width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>NComptable</vInfo><tag>compta</tag><tInfo>2</tInfo>"
    "<color>255</color><txtInfo>N° comptable</txtInfo><width>90</width></axStruct>"
    "<axStruct><descInfo>gAct</descInfo><vInfo>DateAction</vInfo><tag>profid</tag><tInfo>1</"
    "tInfo></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>NomFournisseur</vInfo><tag>atelier</tag><tInfo>2</"
    "tInfo>"
    "<txtInfo>Fournisseur</txtInfo></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>NFacture</vInfo><tag>atelier;compta</tag><tInfo>2</"
    "tInfo>"
    "<txtInfo>Facture</txtInfo><width>70</width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>TypeFrevo</vInfo><tag>atelier</tag><tInfo>2</tInfo>"
    "<tControl>111</tControl><txtInfo>Type</txtInfo><width>60</width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>MontantHT</vInfo><tag>atelier</tag><tInfo>5</tInfo>"
    "<notNull>true</notNull><txtInfo>Montant HT</txtInfo><width>80</width></axStruct>"
    "<axStruct><descInfo>gFrev</descInfo><vInfo>Remarque</vInfo><tag>atelier</tag><tInfo>2</tInfo>"
    "<width>100</width></axStruct>"
    "</axStructS></AxStruct>");

// Fixed "today" handed to the code under test, so no expectation depends on the clock. Day 15
// cannot be read as a month, so the placeholder's 15/01/2025 and the insert's #01/15/2025# would
// show any swap of day and month.
const QDate kToday(2025, 1, 15);

// Parses kStruct once, on first use, and shares the result between the test rows. The object is
// static because readLines stores the address of its line0 in the input, and that address must
// outlive the call.
const CostColumns& costColumns() {
    static const CostColumns columns = ConfigureCostColumns(kStruct, QStringLiteral("gFrev"));
    return columns;
}

// Builds one element and pastes the text in unescaped, so a row decides itself what is on the
// wire: "Freins &amp; disques" goes into the document as written and the reader has to decode it.
// Empty text gives an open and close pair, which differs from the self-closing form tested in
// cellValues.
QString el(const QString& name, const QString& text) {
    return u'<' + name + u'>' + text + QStringLiteral("</") + name + u'>';
}

// One stored cost line; `replaced` swaps the child of that name for `fragment`.
QString frevo(int id, const QString& replaced = {}, const QString& fragment = {}) {
    // The children stand in the order of cells 1 to 8. NComptable is empty by default, so a plain
    // line does not count as accounted; the other values are the saved state that the statement
    // rows are compared with, for example "Pneus" in cell 3 and "250.00" in cell 8.
    const QList<std::pair<QString, QString>> children = {{"idFrevo", QString::number(id)},
                                                         {"DateFrevo", "31/01/2025"},
                                                         {"LibelleFrevo", "Pneus"},
                                                         {"NComptable", ""},
                                                         {"NomFournisseur", "Garage Durand"},
                                                         {"NFacture", "F-118"},
                                                         {"TypeFrevo", "interne"},
                                                         {"MontantHT", "250.00"}};
    QString out = QStringLiteral("<Frevo>");
    // With the default null `replaced` no name matches and all eight children keep their values. A
    // name that is not in the list also matches nothing, and the fragment is then dropped without
    // notice, so a typo in a row tests the unmodified line.
    for (const auto& [name, text] : children)
        out += name == replaced ? fragment : el(name, text);
    return out + QStringLiteral("</Frevo>");
}

// The vehicle's own "Frevo" total comes before the lines, as the server writes it.
QString record(const QString& frevoS) {
    // The total has the same element name as a cost line, so a reader that took any Frevo in the
    // document would count one line too many. The "no FrevoS" rows of rowCount expect zero stored
    // lines although this element is there.
    return "<AxInfoVO><tVO><idVO>101</idVO><Frevo>250.00</Frevo></tVO>" + frevoS + "</AxInfoVO>";
}

// Runs ReadCostLines as a user of the given groups would see it. The add right is tested against
// the token taken from the columns, the accounting right against ";COMPTA;", and each cell's token
// through the callback. An empty group list therefore means no placeholder line at the end, while
// "ATELIER" or "COMPTA" brings one.
CostLinesRead readLines(const QString& recordDoc, const QStringList& groups, bool lockable = true) {
    CostLinesInput in;
    in.recordDoc = recordDoc;
    in.line0 = &costColumns().line0;
    in.addRightsToken = costColumns().addRightsToken;
    in.rightCompta = GetDataRights(groups, QStringLiteral(";COMPTA;"));
    in.lockable = lockable;
    // The lambda copies the group list instead of referring to it, so the callback stays valid on
    // its own wherever the input is copied to.
    in.hasRight = [groups](const QString& token) { return GetDataRights(groups, token); };
    in.today = kToday;
    return ReadCostLines(in);
}

// Gives the greyed cells in rising order as one text such as "1,4", so that a row can state its
// expectation in a word and a failure prints both lists. Cell numbers start at 1, which is why
// index 0 is passed over.
QString greyCells(const TsLine& line) {
    QStringList cells;
    for (int k = 1; k < kCostCells; ++k)
        if (line.Grey[static_cast<size_t>(k)])
            cells << QString::number(k);
    return cells.join(u',');
}

// Fills only the current values of the three cells the totals depend on and leaves the saved ones
// at their default. The totals rows therefore also prove that sums follow what the user has in the
// grid, not what was stored.
TsLine costLine(const QString& date, const QString& type, const QString& amount) {
    TsLine line;
    line.cell(CostCell::DateFrevo).CurrentValue = date;
    line.cell(CostCell::TypeFrevo).CurrentValue = type;
    line.cell(CostCell::MontantHT).CurrentValue = amount;
    return line;
}

// Turns the sums into the texts the user sees, one per kind and in array order. Comparing texts
// avoids comparing doubles, and a sum of zero becomes an empty text, so an untouched kind is "" in
// the expectations.
QStringList shown(const std::array<double, kCostKinds>& sums) {
    QStringList out;
    for (double sum : sums)
        out << CostTotals::shown(sum);
    return out;
}

// Beginning of the refusal, up to the first bound. The dateCheck rows append the two quoted dates,
// so the wording is kept in one place while each row still checks the full text.
const QString kDateMessage =
    QStringLiteral("La valeur du champ \"DateFrevo\" doit être comprise entre le ");

} // namespace

// Qt Test finds the tests through the private slots. Where a slot X has a partner X_data, the
// partner fills the table first and X then runs once for each row; placeholderLine has no partner
// and runs once. No slot changes shared state, so a single test or row can be run alone and in any
// order.
class TestCostLines : public QObject {
    Q_OBJECT

private slots:
    // The cell number counts gFrev entries only. DateFrevo is the third entry of kStruct but cell
    // 2, and LibelleFrevo is the fifth but cell 3, because the _TVO and gAct entries between them
    // are passed over.
    void configureCells_data() {
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("vInfo");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("tInfo");
        QTest::addColumn<int>("tControl");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("notNull");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("width");
        QTest::newRow("key without tag, hidden") << 1 << "idFrevo"
                                                 << "" << 4 << 0 << 0 << false << "N°" << 0;
        // The tag "Atelier;Compta" is expected in upper case with a semicolon at both ends. That
        // form lets a group be looked up as ";COMPTA;" without matching part of a longer name.
        QTest::newRow("two groups, upper case")
            << 2 << "DateFrevo"
            << ";ATELIER;COMPTA;" << 1 << 109 << 0 << true << "Date" << 116;
        // Three rules in one entry: "&amp;" in the caption is decoded, an empty width falls back
        // to 20, and notNull "yes" does not count as true. The key's explicit width of 0 must not
        // fall back, since it is what hides the column.
        QTest::newRow("entity in caption, empty width")
            << 3 << "LibelleFrevo"
            << ";ATELIER;" << 2 << 0 << 0 << false << "Frais & travaux" << 20;
        QTest::newRow("colour") << 4 << "NComptable"
                                << ";COMPTA;" << 2 << 0 << 255 << false << "N° comptable" << 90;
        QTest::newRow("no width") << 5 << "NomFournisseur"
                                  << ";ATELIER;" << 2 << 0 << 0 << false << "Fournisseur" << 20;
        // Together with DateFrevo's "True" this shows that the case of the word does not matter;
        // only the word "true" itself switches the flag on.
        QTest::newRow("lower-case notNull")
            << 8 << "MontantHT"
            << ";ATELIER;" << 5 << 0 << 0 << true << "Montant HT" << 80;
    }
    void configureCells() {
        QFETCH(int, cell);
        QFETCH(QString, vInfo);
        QFETCH(QString, token);
        QFETCH(int, tInfo);
        QFETCH(int, tControl);
        QFETCH(int, color);
        QFETCH(bool, notNull);
        QFETCH(QString, caption);
        QFETCH(int, width);
        // The description of a cell is split over two places: the data side is in line0, the
        // caption and width are in the columns array. Both are indexed by the same cell number, so
        // a shift in one of them shows up as a mismatch here.
        const CostColumns& columns = costColumns();
        const TsDesc& d = columns.line0.cell(cell);
        QCOMPARE(d.vInfo, vInfo);
        QCOMPARE(d.RightsToken, token);
        QCOMPARE(d.tInfo, tInfo);
        QCOMPARE(d.tControl, tControl);
        QCOMPARE(d.color, color);
        QCOMPARE(d.notNull, notNull);
        QCOMPARE(columns.columns[static_cast<size_t>(cell)].caption, caption);
        QCOMPARE(columns.columns[static_cast<size_t>(cell)].width, width);
    }

    // The same structure is read for different grids. The expected add token equals the token of
    // the date cell in both grids, the key having no tag; a grid without entries gets an empty
    // token and no configured cell.
    void configureSelection_data() {
        QTest::addColumn<QString>("descInfo");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("addRightsToken");
        QTest::newRow("cost grid: eight of nine")
            << "gFrev" << QStringList{"idFrevo",        "DateFrevo", "LibelleFrevo", "NComptable",
                                      "NomFournisseur", "NFacture",  "TypeFrevo",    "MontantHT"}
            << ";ATELIER;COMPTA;";
        QTest::newRow("actions grid")
            << "gAct" << QStringList{"idAction", "DateAction"} << ";PROFID;";
        QTest::newRow("no such entries") << "gNone" << QStringList{} << "";
    }
    void configureSelection() {
        QFETCH(QString, descInfo);
        QFETCH(QStringList, cells);
        QFETCH(QString, addRightsToken);
        const CostColumns columns = ConfigureCostColumns(kStruct, descInfo);
        QCOMPARE(columns.addRightsToken, addRightsToken);
        // Checks the unused cells as well as the used ones. The list counts from 0 and the cells
        // from 1, hence k - 1; for gAct, k = 2 expects DateAction, and from k = 3 on the cell must
        // be unconfigured with an empty vInfo.
        for (int k = 1; k <= kCostCells; ++k) {
            const bool configured = k <= cells.size();
            QCOMPARE(columns.configured[static_cast<size_t>(k)], configured);
            QCOMPARE(columns.line0.cell(k).vInfo, configured ? cells[k - 1] : QString());
        }
    }

    // Lock, icon and grey cells are expected separately because they follow different conditions.
    // Cell 1 is grey in every row, even for a user in both groups, as the key carries no group
    // tag.
    void lineState_data() {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("nComptable");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<bool>("lockable");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<CostIcon>("icon");
        QTest::addColumn<QString>("grey");
        const QStringList workshop{"ATELIER"}, accounting{"COMPTA"}, both{"ATELIER", "COMPTA"},
            none;
        const QString all = "1,2,3,4,5,6,7,8";
        // ATELIER opens the cells tagged atelier, alone or with compta, which leaves the key (1)
        // and the accounting number (4) grey.
        QTest::newRow("workshop, open line") << workshop << ""
                                             << "" << true << false << CostIcon::Delete << "1,4";
        // The invoice number takes the delete icon away from the workshop but changes neither the
        // lock nor the grey cells. The accounting row below keeps the icon with the same invoice.
        QTest::newRow("workshop, invoiced") << workshop << ""
                                            << "F-118" << true << false << CostIcon::None << "1,4";
        // An accounting number locks the line for a user without the accounting right, and the
        // lock greys every cell. The icon is not affected by it: with no invoice it is still
        // Delete.
        QTest::newRow("workshop, accounted") << workshop << "411000"
                                             << "" << true << true << CostIcon::Delete << all;
        // Same line and user as the row above, but with lockable false the accounting number has
        // no effect and the grey cells fall back to what the groups allow.
        QTest::newRow("workshop, accounted, grid not lockable")
            << workshop << "411000"
            << "" << false << false << CostIcon::Delete << "1,4";
        // COMPTA opens only cells 2, 4 and 6, whose tags name compta. The accounting number does
        // not lock the line for this user.
        QTest::newRow("accounting, invoiced and accounted")
            << accounting << "411000"
            << "F-118" << true << false << CostIcon::Delete << "1,3,5,7,8";
        QTest::newRow("both groups") << both << "411000"
                                     << "F-118" << true << false << CostIcon::Delete << "1";
        QTest::newRow("no group: no add right") << none << ""
                                                << "" << true << false << CostIcon::None << all;
        QTest::newRow("no group, accounted") << none << "411000"
                                             << "" << true << true << CostIcon::None << all;
    }
    void lineState() {
        QFETCH(QStringList, groups);
        QFETCH(QString, nComptable);
        QFETCH(QString, invoice);
        QFETCH(bool, lockable);
        QFETCH(bool, locked);
        QFETCH(CostIcon, icon);
        QFETCH(QString, grey);
        // frevo swaps a single child, so the second value is changed by text replacement. This
        // relies on the default invoice being exactly "F-118": if that default changes, the
        // replacement finds nothing and the rows with an empty invoice silently test an invoiced
        // line.
        QString line = frevo(5001, "NComptable", el("NComptable", nComptable));
        line.replace(el("NFacture", "F-118"), el("NFacture", invoice));
        const CostLinesRead read =
            readLines(record("<FrevoS>" + line + "</FrevoS>"), groups, lockable);
        // The count differs between rows, since users with an add right also get the placeholder.
        // Only the first line matters here, and it is the stored one because the placeholder goes
        // last; the check keeps front() from being called on an empty vector.
        QVERIFY(!read.lines.empty());
        const TsLine& stored = read.lines.front();
        QCOMPARE(stored.Locked, locked);
        QCOMPARE(stored.Icon, icon);
        QCOMPARE(greyCells(stored), grey);
    }

    // Shows how the type in the structure drives the conversion: decimals are rewritten with two
    // places, integers lose their blanks, and texts and dates stay as sent apart from the
    // entities.
    void cellValues_data() {
        QTest::addColumn<QString>("child");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("value");
        // A text that is not wholly a number counts as 0 instead of being cut to its readable
        // start, so neither 12 nor 12.5 may come out.
        QTest::newRow("decimal typed 12,5x")
            << "MontantHT" << 8 << el("MontantHT", "12,5x") << "0.00";
        QTest::newRow("decimal with blanks")
            << "MontantHT" << 8 << el("MontantHT", " 1 250.5 ") << "1250.50";
        QTest::newRow("decimal without decimals")
            << "MontantHT" << 8 << el("MontantHT", "-40") << "-40.00";
        QTest::newRow("decimal empty") << "MontantHT" << 8 << el("MontantHT", "") << "0.00";
        QTest::newRow("decimal nan") << "MontantHT" << 8 << el("MontantHT", "nan") << "0.00";
        QTest::newRow("integer with blanks") << "idFrevo" << 1 << el("idFrevo", "5 001") << "5001";
        QTest::newRow("text keeps blanks")
            << "LibelleFrevo" << 3 << el("LibelleFrevo", " Pneus  AV ") << " Pneus  AV ";
        QTest::newRow("entities decoded")
            << "LibelleFrevo" << 3 << el("LibelleFrevo", "Freins &amp; disques &lt;AV&gt;")
            << "Freins & disques <AV>";
        // A second decoding pass would turn the result "a &lt; b" into "a < b" and change what the
        // user had typed.
        QTest::newRow("entities decoded once")
            << "LibelleFrevo" << 3 << el("LibelleFrevo", "a &amp;lt; b") << "a &lt; b";
        QTest::newRow("decimal infinite") << "MontantHT" << 8 << el("MontantHT", "-inf") << "0.00";
        QTest::newRow("date as sent")
            << "DateFrevo" << 2 << el("DateFrevo", "01/02/2025") << "01/02/2025";
        QTest::newRow("self-closing child reads empty") << "NFacture" << 6 << "<NFacture/>"
                                                        << "";
    }
    void cellValues() {
        QFETCH(QString, child);
        QFETCH(int, cell);
        QFETCH(QString, fragment);
        QFETCH(QString, value);
        // With no groups there is no placeholder, so the size of exactly 1 also proves that the
        // odd fragment did not split or lose the line.
        const CostLinesRead read =
            readLines(record("<FrevoS>" + frevo(5001, child, fragment) + "</FrevoS>"), {});
        QCOMPARE(read.lines.size(), size_t(1));
        // Both values must hold the same converted text. If only one were converted, a line nobody
        // touched would look edited, for example "-40" against "-40.00", and would produce an
        // update.
        QCOMPARE(read.lines[0].cell(cell).SavedValue, value);
        QCOMPARE(read.lines[0].cell(cell).CurrentValue, value);
    }

    // Covers the limit of 99 stored lines. Of 100 lines sent, 99 are kept; the placeholder is not
    // counted in that limit, so a user with an add right gets 100 rows.
    void rowCount_data() {
        QTest::addColumn<QString>("recordDoc");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("placeholder");
        // Numbers the lines from 5001 upwards, so that rowCount can recognise each one by its id
        // and see which of them were kept.
        const auto lines = [](int n) {
            QString out = QStringLiteral("<FrevoS>");
            for (int i = 0; i < n; ++i)
                out += frevo(5001 + i);
            return out + QStringLiteral("</FrevoS>");
        };
        const QStringList workshop{"ATELIER"};
        QTest::newRow("no FrevoS") << record("") << QStringList{} << 0 << false;
        QTest::newRow("no FrevoS, add right") << record("") << workshop << 0 << true;
        QTest::newRow("empty FrevoS") << record(lines(0)) << QStringList{} << 0 << false;
        QTest::newRow("three lines") << record(lines(3)) << QStringList{} << 3 << false;
        QTest::newRow("100 lines") << record(lines(100)) << QStringList{} << 99 << false;
        QTest::newRow("100 lines, add right") << record(lines(100)) << workshop << 99 << true;
    }
    void rowCount() {
        QFETCH(QString, recordDoc);
        QFETCH(QStringList, groups);
        QFETCH(int, stored);
        QFETCH(bool, placeholder);
        const CostLinesRead read = readLines(recordDoc, groups);
        QCOMPARE(read.placeholder, placeholder);
        // Checked before the loop, which indexes up to `stored` and would otherwise run past the
        // end if too few lines came back.
        QCOMPARE(read.lines.size(), size_t(stored + (placeholder ? 1 : 0)));
        for (int i = 0; i < stored; ++i) {
            const TsLine& line = read.lines[static_cast<size_t>(i)];
            // Proves the document order and which line is cut: with 100 lines the ids 5001 to 5099
            // must come back and 5100 is the one left out.
            QCOMPARE(line.cell(CostCell::idFrevo).SavedValue, QString::number(5001 + i));
            QVERIFY(line.Icon != CostIcon::Add);
        }
        if (placeholder)
            QCOMPARE(read.lines.back().Icon, CostIcon::Add);
    }

    // The new line offers today's date and "interne" as current values while all saved values stay
    // empty. That difference is what makes CostLineStatement see two changed cells and write an
    // insert for them even if the user edits nothing.
    void placeholderLine() {
        const CostLinesRead read =
            readLines(record("<FrevoS>" + frevo(5001) + "</FrevoS>"), {"ATELIER"});
        QVERIFY(read.placeholder);
        QCOMPARE(read.lines.size(), size_t(2));
        const TsLine& line = read.lines.back();
        for (int k = 1; k <= kCostCells; ++k) {
            const QString shown = k == CostCell::DateFrevo   ? QStringLiteral("15/01/2025")
                                  : k == CostCell::TypeFrevo ? QStringLiteral("interne")
                                                             : QString();
            QCOMPARE(line.cell(k).CurrentValue, shown);
            QCOMPARE(line.cell(k).SavedValue, QString());
        }
        QVERIFY(!line.Locked);
        // The same cells as on an open stored line for this group: the blank line gives the
        // workshop no access to the key or the accounting number.
        QCOMPARE(greyCells(line), QStringLiteral("1,4"));
    }

    // An empty expected text means that nothing may be sent to the database. The rows go through
    // updates, then deletes, then values of idVO that stop the statement, and last the
    // placeholder's insert.
    void statement_data() {
        QTest::addColumn<bool>("placeholderLine");
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<QString>("sql");
        const QString table = "tVO - Frevo";
        const QString none;
        const QString del = "Delete * from [tVO - Frevo] where (idFrevo=5001)";
        // Includes cell 1, so idFrevo itself differs from its saved value. Since the where clause
        // is built on that key, both the update and the delete expect no statement at all.
        const Edits everyCell{{1, "9"},      {2, "01/02/2025"}, {3, "Jantes"}, {4, "411000"},
                              {5, "Durand"}, {6, "F-200"},      {7, "fixe"},   {8, "1.00"}};
        QTest::newRow("one changed cell")
            << false << Edits{{3, "Pneus AV"}} << false << table << "101"
            << "Update [tVO - Frevo] set LibelleFrevo='Pneus AV' where (idFrevo=5001)";
        // The cells are written in cell order, 5 before 8, whatever order the row names them in.
        // The quote in l'Étoile is doubled to stay inside its literal, and the amount is written
        // without quotes.
        QTest::newRow("changes in cell order")
            << false << Edits{{8, "300.00"}, {5, "Garage l'Étoile"}} << false << table << "101"
            << "Update [tVO - Frevo] set NomFournisseur='Garage l''Étoile',MontantHT=300.00 where "
               "(idFrevo=5001)";
        // Dates are shown as day/month/year but written as #month/day/year#, so 01/02/2025 becomes
        // #02/01/2025#. Both parts are valid months, which means a swap would go unnoticed by the
        // database and has to be caught here. An emptied text is written as NULL, not as ''.
        QTest::newRow("date and emptied invoice")
            << false << Edits{{2, "01/02/2025"}, {6, ""}} << false << table << "101"
            << "Update [tVO - Frevo] set DateFrevo=#02/01/2025#,NFacture=NULL where (idFrevo=5001)";
        // The brackets are expected only around a table name that contains blanks; "Frevo" goes in
        // bare.
        QTest::newRow("table without blank")
            << false << Edits{{3, "Pneus AV"}} << false << "Frevo"
            << "101"
            << "Update Frevo set LibelleFrevo='Pneus AV' where (idFrevo=5001)";
        // A change is a difference between current and saved value, not the fact of having been
        // edited. Typing "Pneus" and "250.00" again leaves nothing to write.
        QTest::newRow("changed back")
            << false << Edits{{3, "Pneus"}, {8, "250.00"}} << false << table << "101" << none;
        QTest::newRow("every cell changed: no key")
            << false << everyCell << false << table << "101" << none;
        QTest::newRow("delete, nothing changed")
            << false << Edits{} << true << table << "101" << del;
        QTest::newRow("delete, amount set to 0")
            << false << Edits{{8, "0"}} << true << table << "101" << del;
        QTest::newRow("delete, every cell changed: no key")
            << false << everyCell << true << table << "101" << none;
        QTest::newRow("idVO empty")
            << false << Edits{{3, "Pneus AV"}} << false << table << "" << none;
        // idVO does not appear in the update text, yet the statement depends on it: a value that
        // is not wholly a number yields nothing, even though it starts with 101.
        QTest::newRow("idVO not a number")
            << false << Edits{{3, "Pneus AV"}} << false << table << "101 or 1=1" << none;
        // QChar::isDigit accepts these characters as digits too, so the check has to be limited to
        // 0 to 9. The row asks for a delete, which shows that the idVO rule is not tied to
        // updates.
        QTest::newRow("idVO in other digits") << false << Edits{} << true << table << "١٠١" << none;
        // Only the two preset cells are listed; the empty ones are left out. The vehicle's id
        // comes from idVO, and the key is expected as the literal marker :NewID.
        QTest::newRow("placeholder insert")
            << true << Edits{} << false << table << "101"
            << "Insert into [tVO - Frevo] (DateFrevo,TypeFrevo, idVO, idFrevo ) "
               "Values (#01/15/2025#,'interne', 101, :NewID)";
        QTest::newRow("placeholder, other date")
            << true << Edits{{2, "20/01/2025"}} << false << table << "101"
            << "Insert into [tVO - Frevo] (DateFrevo,TypeFrevo, idVO, idFrevo ) "
               "Values (#01/20/2025#,'interne', 101, :NewID)";
        // Without an idVO there is no vehicle to attach the line to, so the insert is held back
        // although the line has values.
        QTest::newRow("placeholder, vehicle not stored")
            << true << Edits{} << false << table << "" << none;
    }
    void statement() {
        QFETCH(bool, placeholderLine);
        QFETCH(Edits, edits);
        QFETCH(bool, remove);
        QFETCH(QString, table);
        QFETCH(QString, idVO);
        QFETCH(QString, sql);
        // Both groups are used so that the add right is there: index 0 is the stored line and
        // index 1 the placeholder, as the size check confirms before either is accessed.
        const CostLinesRead read =
            readLines(record("<FrevoS>" + frevo(5001) + "</FrevoS>"), {"ATELIER", "COMPTA"});
        QCOMPARE(read.lines.size(), size_t(2));
        // A copy, because the result of the read is const and the edits must change current values
        // only. The saved values stay as read and remain the reference for finding changes.
        TsLine line = read.lines[placeholderLine ? 1 : 0];
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            line.cell(it.key()).CurrentValue = it.value();
        QCOMPARE(CostLineStatement(line, table, idVO, placeholderLine, remove), sql);
    }

    // Both bounds belong to the allowed range: 01/01/2025 and 31/03/2025 pass, while 31/12/2024
    // and 01/04/2025 are refused. An empty refusal means the date is accepted.
    void dateCheck_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("refusal");
        const QDate start(2025, 1, 1), end(2025, 3, 31), zero(1899, 12, 30), none;
        const QString accepted;
        const QString outside = kDateMessage + "\"01/01/2025\" et le \"31/03/2025\"";
        QTest::newRow("inside") << "15/02/2025"
                                << "15/02/2025" << start << end << kToday << accepted;
        QTest::newRow("first day") << "01/01/2025"
                                   << "15/02/2025" << start << end << kToday << accepted;
        QTest::newRow("last day") << "31/03/2025"
                                  << "15/02/2025" << start << end << kToday << accepted;
        QTest::newRow("before start") << "31/12/2024"
                                      << "15/02/2025" << start << end << kToday << outside;
        QTest::newRow("after end") << "01/04/2025"
                                   << "15/02/2025" << start << end << kToday << outside;
        // A stored date that lies outside the range must not block the line as long as the user
        // leaves it alone, otherwise old lines could no longer be saved after the bounds move.
        QTest::newRow("unchanged outside") << "31/12/2024"
                                           << "31/12/2024" << start << end << kToday << accepted;
        // The comparison with the saved value ignores the time, so 31/12/2024 still counts as
        // unchanged against 31/12/2024 10:30.
        QTest::newRow("unchanged outside, saved with time")
            << "31/12/2024"
            << "31/12/2024 10:30" << start << end << kToday << accepted;
        // Text that is no date is taken as today instead of being refused as such. This row moves
        // today to 15/06/2025, beyond the end bound, to make that visible; with kToday the same
        // rule leads to acceptance in the next row.
        QTest::newRow("no date typed reads today, outside")
            << "abc"
            << "15/02/2025" << start << end << QDate(2025, 6, 15) << outside;
        QTest::newRow("no date typed reads today, inside")
            << ""
            << "15/02/2025" << start << end << kToday << accepted;
        // An invalid QDate stands for a bound that is not set. In the row after it, bounds on
        // 30/12/1899 likewise do not stop 01/01/1990.
        QTest::newRow("no bounds") << "01/01/1990"
                                   << "15/02/2025" << none << none << kToday << accepted;
        QTest::newRow("day-zero bounds") << "01/01/1990"
                                         << "15/02/2025" << zero << zero << kToday << accepted;
        QTest::newRow("end bound only") << "01/01/1990"
                                        << "15/02/2025" << none << end << kToday << accepted;
        QTest::newRow("day zero typed") << "30/12/1899"
                                        << "15/02/2025" << zero << zero << kToday
                                        << kDateMessage + "\"30/12/1899\" et le \"30/12/1899\"";
    }
    void dateCheck() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, today);
        QFETCH(QString, refusal);
        QCOMPARE(CostDateRefusal(typed, saved, start, end, today), refusal);
    }

    // Shown texts by kind: other, FIXE, INTERNE, EXTERNE, all.
    void totals_data() {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QStringList>("lines"); // date;type;amount
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("toMonthEnd");
        QTest::addColumn<QDateTime>("cutoff");
        const QStringList empty{"", "", "", "", ""};
        // Midnight on the first day after the delivery month. The cutoff itself is excluded, so a
        // line of 31/01 counts for the month and one of 01/02 does not.
        const QDateTime february(QDate(2025, 2, 1), QTime(0, 0));
        // Used when there is no readable delivery date: the month comes from `now`, and its time
        // of day is carried into the cutoff. The 14:30 here has to match the `now` built in
        // totals().
        const QDateTime februaryNow(QDate(2025, 2, 1), QTime(14, 30));
        QTest::newRow("no line") << "31/01/2025" << QStringList{} << empty << empty << february;
        QTest::newRow("delivery 31/01: 31/01 in, 01/02 out")
            << "31/01/2025" << QStringList{"31/01/2025;interne;100.00", "01/02/2025;interne;40.00"}
            << QStringList{"", "", "140.00", "", "140.00"}
            << QStringList{"", "", "100.00", "", "100.00"} << february;
        // The kind is found without regard to case. An empty type and the unknown "prevision" both
        // go to the first sum, 5.00 + 7.50 = 12.50, and the last is the sum of all kinds: 12.50 +
        // 150 + 20 + 30 = 212.50.
        QTest::newRow("kinds, any case")
            << "31/01/2025"
            << QStringList{"10/01/2025;FIXE;150.00", "10/01/2025;Interne;20.00",
                           "10/01/2025;externe;30.00", "10/01/2025;;5.00",
                           "10/01/2025;prevision;7.50"}
            << QStringList{"12.50", "150.00", "20.00", "30.00", "212.50"}
            << QStringList{"12.50", "150.00", "20.00", "30.00", "212.50"} << february;
        // The cutoff is 01/02/2025 14:30 here, so the line of 01/02, taken at midnight, still
        // falls before it and counts; the line of 02/02 does not. Hence 10.00 against 30.00.
        QTest::newRow("no delivery date: cutoff at now's time")
            << "" << QStringList{"01/02/2025;externe;10.00", "02/02/2025;externe;20.00"}
            << QStringList{"", "", "", "30.00", "30.00"}
            << QStringList{"", "", "", "10.00", "10.00"} << februaryNow;
        QTest::newRow("delivery not a date")
            << "bientôt" << QStringList{"01/02/2025;fixe;10.00"}
            << QStringList{"", "10.00", "", "", "10.00"}
            << QStringList{"", "10.00", "", "", "10.00"} << februaryNow;
        // A line without a date is taken as dated `now`, 15/01/2025. That is after the cutoff of
        // 01/01/2025, so its 60.00 is in the overall 65.00 but not in the 5.00 up to the month's
        // end.
        QTest::newRow("line without date is now")
            << "31/12/2024" << QStringList{";interne;60.00", "31/12/2024;interne;5.00"}
            << QStringList{"", "", "65.00", "", "65.00"} << QStringList{"", "", "5.00", "", "5.00"}
            << QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        QTest::newRow("December delivery")
            << "15/12/2024" << QStringList{"31/12/2024;fixe;10.00", "01/01/2025;fixe;20.00"}
            << QStringList{"", "30.00", "", "", "30.00"}
            << QStringList{"", "10.00", "", "", "10.00"}
            << QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        QTest::newRow("amount not a number")
            << "31/01/2025" << QStringList{"10/01/2025;interne;abc"} << empty << empty << february;
        // An empty text stands for a sum of zero and does not tell whether there were any lines:
        // 50.00 and -50.00 show the same as no line at all.
        QTest::newRow("sum back to zero shows empty")
            << "31/01/2025" << QStringList{"10/01/2025;externe;50.00", "10/01/2025;externe;-50.00"}
            << empty << empty << february;
    }
    void totals() {
        QFETCH(QString, delivery);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, all);
        QFETCH(QStringList, toMonthEnd);
        QFETCH(QDateTime, cutoff);
        std::vector<TsLine> costLines;
        for (const QString& row : lines) {
            // split keeps empty parts by default, which the rows with no date or no type rely on:
            // ";interne;60.00" gives an empty f[0]. Each row needs both semicolons, as three parts
            // are read without a check.
            const QStringList f = row.split(u';');
            costLines.push_back(costLine(f[0], f[1], f[2]));
        }
        const QDateTime now(QDate(2025, 1, 15), QTime(14, 30));
        const CostTotals totals = SumCostLines(costLines, delivery, now);
        QCOMPARE(totals.cutoff, cutoff);
        QCOMPARE(shown(totals.all), all);
        QCOMPARE(shown(totals.toMonthEnd), toMonthEnd);
    }

    // In the first row the margin of 12000 - 10000 = 2000 splits into 1672.24 gross and 327.76
    // VAT. The net takes off the costs and the warranty: 1672.24 - 500 - 200 = 972.24. Most other
    // rows vary one input of this case.
    void margins_data() {
        QTest::addColumn<QString>("costTotal");
        QTest::addColumn<int>("modeCount");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("tradeIn");
        QTest::addColumn<QString>("tpvo");
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<QString>("costText");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("net");
        QTest::newRow("VAT on the margin") << "500.00" << 2 << 0 << "12000"
                                           << "10000"
                                           << "0"
                                           << "200" << true << "500.00"
                                           << "327.76"
                                           << "1672.24"
                                           << "972.24";
        QTest::newRow("VAT on the whole price") << "500.00" << 2 << 1 << "12000"
                                                << "10000"
                                                << "0"
                                                << "200" << true << "500.00"
                                                << "0.00"
                                                << "1672.24"
                                                << "972.24";
        // Only mode 1 is treated differently. Mode 2 of 3, and -1 for no choice, are expected to
        // give the figures of mode 0.
        QTest::newRow("third mode as the first") << "500.00" << 3 << 2 << "12000"
                                                 << "10000"
                                                 << "0"
                                                 << "200" << true << "500.00"
                                                 << "327.76"
                                                 << "1672.24"
                                                 << "972.24";
        QTest::newRow("no mode chosen as the first") << "500.00" << 2 << -1 << "12000"
                                                     << "10000"
                                                     << "0"
                                                     << "200" << true << "500.00"
                                                     << "327.76"
                                                     << "1672.24"
                                                     << "972.24";
        // Without VAT modes no margin is computed and its three texts stay empty, but the cost
        // total is still formatted, from "500" to "500.00".
        QTest::newRow("no VAT modes") << "500" << 0 << 0 << "12000"
                                      << "10000"
                                      << "0"
                                      << "200" << false << "500.00"
                                      << ""
                                      << ""
                                      << "";
        // The blank in "1 500.00" is a thousands separator; read correctly, the net turns
        // negative: 1672.24 - 1500 - 200 = -27.76.
        QTest::newRow("cost total with blanks") << "1 500.00" << 2 << 0 << "12000"
                                                << "10000"
                                                << "0"
                                                << "200" << true << "1500.00"
                                                << "327.76"
                                                << "1672.24"
                                                << "-27.76";
        QTest::newRow("no cost total") << "" << 2 << 0 << "12000"
                                       << "10000"
                                       << "0"
                                       << "200" << true << "0.00"
                                       << "327.76"
                                       << "1672.24"
                                       << "1472.24";
        QTest::newRow("trade-in above sale") << "500.00" << 2 << 0 << "10000"
                                             << "12000"
                                             << "0"
                                             << "200" << true << "500.00"
                                             << "-327.76"
                                             << "-1672.24"
                                             << "-2372.24";
        // tpvo is added before the tax is taken out, not after: 2000 + 100 = 2100 gives 1755.85
        // gross, and 1055.85 net once 500 and 200 are off.
        QTest::newRow("tpvo inside the whole-price margin") << "500.00" << 2 << 1 << "12000"
                                                            << "10000"
                                                            << "100"
                                                            << "200" << true << "500.00"
                                                            << "0.00"
                                                            << "1755.85"
                                                            << "1055.85";
        // Unreadable prices count as 0 and do not stop the computation; what is left is the
        // deduction of costs and warranty, -500 - 200 = -700.
        QTest::newRow("prices that are no number") << "500.00" << 2 << 0 << "abc"
                                                   << ""
                                                   << ""
                                                   << "200" << true << "500.00"
                                                   << "0.00"
                                                   << "0.00"
                                                   << "-700.00";
        QTest::newRow("infinite price counts 0") << "500.00" << 2 << 0 << "inf"
                                                 << "nan"
                                                 << ""
                                                 << "200" << true << "500.00"
                                                 << "0.00"
                                                 << "0.00"
                                                 << "-700.00";
    }
    void margins() {
        QFETCH(QString, costTotal);
        QFETCH(int, modeCount);
        QFETCH(int, mode);
        QFETCH(QString, sale);
        QFETCH(QString, tradeIn);
        QFETCH(QString, tpvo);
        QFETCH(QString, warranty);
        MarginInput in;
        in.costTotal = costTotal;
        in.vatModeCount = modeCount;
        in.vatMode = mode;
        in.salePrice = sale;
        in.tradeInPrice = tradeIn;
        in.tpvo = tpvo;
        in.warrantyPrice = warranty;
        const MarginTexts out = ComputeMargins(in);
        // QTEST reads the expected value from the named column itself, which is why the output
        // columns are not fetched above. The type of each output has to match the type its column
        // was declared with.
        QTEST(out.computed, "computed");
        QTEST(out.costTotal, "costText");
        QTEST(out.vat, "vat");
        QTEST(out.gross, "gross");
        QTEST(out.net, "net");
    }
};

// No application object is created, as the tests call plain functions and need no event loop. The
// moc include after it is required because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestCostLines)
#include "test_cost_lines.moc"
