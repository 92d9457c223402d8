// The cost grid on the demo dealership: lines, rights and totals as loaded; a typed amount
// saved at once; a line added and deleted through the icons; the margins following the
// prices. The saving paths that must lose nothing run against a scripted server.
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "net/http_layer.h"
#include "platform/qt/message_box.h"
#include "scripted_server.h"
#include "shell/axzelvan.h"
#include "shell/costs/cost_grid.h"
#include "shell/record/record_view.h"
#include "shell_test_env.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <vector>

using namespace zelvan;

namespace {

// The control publishes its unsaved statements as a map keyed by page number written as text. A
// page without an entry reads as an empty string, so comparing with QString() means "nothing to
// save on that page".
QString pending(const TAxZelvan& control, int page) {
    return control.property("pendingSql").toMap().value(QString::number(page)).toString();
}

// The target is percent-decoded first, then cut after the marker; 12 is the length of
// "&SQLExecute=". The cut runs to the end of the target, so the result equals a PendingSql only
// while the statement is the last parameter and the marker is present.
QString statementOf(const ReceivedRequest& request) {
    const QString target = QUrl::fromPercentEncoding(request.target);
    return target.mid(target.indexOf(QStringLiteral("&SQLExecute=")) + 12);
}

QString endpointOf(const ReceivedRequest& request) {
    return request.target.left(request.target.indexOf('?'));
}

// Both replies are sent with status 200. What separates them is the body: an empty LogItems counts
// as done, a LogItem inside it as a refusal.
const QByteArray kDone = "<AxUpdate><LogItems></LogItems></AxUpdate>";
const QByteArray kRefused =
    "<AxUpdate><LogItems><LogItem>Erreur SQL</LogItem></LogItems></AxUpdate>";

// Grid rows of the demo's vehicle 108 (user 1, a salesman): three stored lines by date.
constexpr int kInvoicedRow = 0; // accounting and invoice numbers: locked for a salesman

} // namespace

class TestCostGrid : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ShellTestEnv> env_;
    // Held through pointers so that the references handed out by costTab() stay valid when a test
    // opens a second control and the vector grows.
    std::vector<std::unique_ptr<TAxZelvan>> controls_;
    // Scripted servers stay alive until cleanup() for the same reason: a test may keep a reference
    // to a failing one while it adds a working one.
    std::vector<std::unique_ptr<ScriptedServer>> scripted_;
    // Working directory handed to the demo server; QTemporaryDir removes it when the test object
    // goes.
    QTemporaryDir serverDir_;
    std::unique_ptr<DemoServer> server_;
    QString serverBase_;

    ScriptedServer& scripted() {
        return *scripted_.emplace_back(std::make_unique<ScriptedServer>());
    }

    // A demo vehicle shown on its cost tab, as the host starts the control.
    TAxZelvan& costTab(const QString& idTVO, const QString& idUser = QStringLiteral("1")) {
        auto& control = *controls_.emplace_back(std::make_unique<TAxZelvan>());
        WriteDemoPage(control, server_->base(idUser), idTVO, idUser);
        // The start-up also hands the cursor back: the icons act only on the default one.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(control.isStarted(), 20000); }();
        // QTRY_VERIFY returns from the function it stands in, which is why the wait sits in a
        // lambda: this function must return a reference. After a timeout the test is marked as
        // failed, yet this line still runs and the caller still gets its control.
        control.form()->Tabs->setCurrentWidget(control.form()->Sheet05);
        return control;
    }

    static QTableWidget& grid(TAxZelvan& control) { return *forms(control).ngFrevo; }
    // A row or column without an item reads as empty text. That lets a polling check pass a row of
    // -1 from rowOf() while the grid is being rebuilt, without touching a null item.
    static QString cell(TAxZelvan& control, int row, int col) {
        QTableWidgetItem* item = grid(control).item(row, col);
        return item ? item->text() : QString();
    }
    // Finds a line by its stored number instead of its position, since a reload may put it on
    // another row. Gives -1 when no row carries the number.
    static int rowOf(TAxZelvan& control, const QString& idFrevo) {
        for (int row = 0; row < grid(control).rowCount(); ++row)
            if (cell(control, row, CostCell::idFrevo) == idFrevo)
                return row;
        return -1;
    }
    static void clickIcon(TAxZelvan& control, int row) {
        QTableWidget& g = grid(control);
        // visualItemRect() answers in viewport coordinates, so the click below goes to the
        // viewport and not to the table itself. Column 0 holds the icon, and the row needs an item
        // there.
        const QRect rect = g.visualItemRect(g.item(row, 0));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Types into a cell's editor and commits with ENTER, as the user does.
    static void type(TAxZelvan& control, int row, int col, const QString& text) {
        QTableWidget& g = grid(control);
        g.setCurrentCell(row, col);
        g.editItem(g.item(row, col));
        // The open editor is found through the keyboard focus, so the control must be shown and
        // its window active before this helper is called. A failed QVERIFY leaves only the helper;
        // the calling test carries on with its own checks.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // Typing must replace the old amount; without the selection the new digits could be added
        // to the text already in the cell.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so a machine without the reference
        // server reports skipped tests and not failures.
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        env_ = std::make_unique<ShellTestEnv>();
        server_ = std::make_unique<DemoServer>(serverDir_.path());
        serverBase_ = server_->base();
        // An empty base address is how a failed start shows; the server's own error text then
        // becomes the failure message.
        QVERIFY2(!serverBase_.isEmpty(), server_->error().constData());
    }
    // Teardown goes from user to used: controls, then the servers they talk to, then the
    // environment that was created first. Resetting an empty pointer does nothing, so this also
    // holds when the set-up was skipped.
    void cleanupTestCase() {
        controls_.clear();
        scripted_.clear();
        server_.reset();
        env_.reset();
    }
    // Runs after each test. Controls go before the scripted servers because their BaseHRef may
    // still point at one of them.
    void cleanup() {
        controls_.clear();
        scripted_.clear();
    }

    // Stored lines then the placeholder; the totals agree with the stored copies, so merely
    // looking at the tab leaves nothing to save.
    void loadShowsLinesAndTotals() {
        TAxZelvan& control = costTab(QStringLiteral("108"));
        const ControlForms ui = forms(control);
        // Three stored lines and the placeholder make four grid rows.
        QCOMPARE(grid(control).rowCount(), 4);
        // CostLines holds one entry more than the grid has rows: grid row r is CostLines[r + 1].
        // Here row 3, the placeholder, is CostLines[4], the last entry. The other tests index the
        // lines by the same rule.
        QCOMPARE(control.costGrid().CostLines.size(), size_t(5));
        QCOMPARE(control.costGrid().CostLines.back().Icon, CostIcon::Add);
        QCOMPARE(cell(control, 3, CostCell::DateFrevo),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(cell(control, 3, CostCell::TypeFrevo), QStringLiteral("interne"));
        QCOMPARE(grid(control).horizontalHeaderItem(CostCell::MontantHT)->text(),
                 QStringLiteral("Montant HT"));
        QCOMPARE(ui.cFrevo->text(), QStringLiteral("1180.00"));
        QCOMPARE(ui.cTotFrevo->text(), QStringLiteral("1180.00"));
        // The four kinds of cost must add up to the overall figure, so a line counted under no
        // kind or under two would show here.
        double sum = 0;
        for (QLineEdit* kind :
             {ui.cFrevoPrevision, ui.cFrevoFixe, ui.cFrevoInterne, ui.cFrevoExterne})
            sum += kind->text().toDouble();
        QCOMPARE(sum, 1180.0);
        QCOMPARE(pending(control, 5), QString());
        QVERIFY(!ui.JvXPBtnSave->isEnabled());
    }

    // An accounting number locks the line for a salesman; COMPTA keeps every right on it.
    void rightsFollowCompta_data() {
        // The user number alone selects the rights: 1 is the salesman and 2 the accounts user,
        // both looking at the same vehicle.
        QTest::addColumn<QString>("idUser");
        QTest::addColumn<bool>("compta");
        QTest::newRow("salesman") << "1" << false;
        QTest::newRow("accounts") << "2" << true;
    }
    void rightsFollowCompta() {
        QFETCH(QString, idUser);
        QFETCH(bool, compta);
        TAxZelvan& control = costTab(QStringLiteral("108"), idUser);
        const CostGrid& costs = control.costGrid();
        QVERIFY(!cell(control, kInvoicedRow, CostCell::NComptable).isEmpty());
        QCOMPARE(costs.cellEditable(CostCell::MontantHT, kInvoicedRow), compta);
        QCOMPARE(costs.cellEditable(CostCell::NComptable, kInvoicedRow), compta);
        // The delete icon follows the same lock as the cells: on the invoiced line a salesman gets
        // no icon at all.
        QCOMPARE(costs.CostLines[kInvoicedRow + 1].Icon,
                 compta ? CostIcon::Delete : CostIcon::None);
        // The line number is closed to both users, since it is the key that the update and delete
        // statements look for.
        QVERIFY(!costs.cellEditable(CostCell::idFrevo, kInvoicedRow));
        // An open line: everything but the accounting number for a salesman.
        QVERIFY(costs.cellEditable(CostCell::LibelleFrevo, 1));
        QCOMPARE(costs.cellEditable(CostCell::NComptable, 1), compta);
        // The placeholder offers its date only.
        QVERIFY(costs.cellEditable(CostCell::DateFrevo, 3));
        QVERIFY(!costs.cellEditable(CostCell::MontantHT, 3));
        // cellEditable() is only the rule; Qt decides whether to open an editor from the item's
        // flags. This checks that the rule has reached the widget, with bool() giving both sides
        // of the comparison one type.
        QCOMPARE(bool(grid(control).item(kInvoicedRow, CostCell::MontantHT)->flags() &
                      Qt::ItemIsEditable),
                 compta);
    }

    // Another record replaces every line: nothing of the previous one survives.
    void recordWithoutCostsShowsOnlyThePlaceholder() {
        TAxZelvan& control = costTab(QStringLiteral("108"));
        // The record is switched on the running control, as opposed to a new one, so that
        // leftovers from vehicle 108 would be visible. UpdateView() then loads the new record.
        control.setCustomProperty(AxDispid::idTVO, QStringLiteral("101"));
        control.UpdateView(false);
        QCOMPARE(grid(control).rowCount(), 1);
        QCOMPARE(control.costGrid().CostLines.back().Icon, CostIcon::Add);
        const ControlForms ui = forms(control);
        // Without costs these ten fields are empty and not zero, while cTotFrevo below reads
        // "0.00". Code that treats the two alike would break one of the checks.
        for (QLineEdit* total : {ui.cFrevoPrevision, ui.cFrevoFixe, ui.cFrevoInterne,
                                 ui.cFrevoExterne, ui.cFrevo, ui.cFrevoPrevFDM, ui.cFrevoFixeFDM,
                                 ui.cFrevoIntFDM, ui.cFrevoExtFDM, ui.cFrevoTotFDM})
            QCOMPARE(total->text(), QString());
        QCOMPARE(ui.cTotFrevo->text(), QStringLiteral("0.00"));
    }

    // A committed amount goes to the server at once, with the vehicle's stored totals; a new
    // look at the record shows both.
    void typedAmountIsSavedAtOnce() {
        TAxZelvan& control = costTab(QStringLiteral("108"));
        control.show();
        // type() looks for the editor through the focus widget, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&control));
        const int row = 1;
        // Number and old amount are read before typing, because the save may rebuild the grid and
        // change the row.
        const QString id = cell(control, row, CostCell::idFrevo);
        const double before = cell(control, row, CostCell::MontantHT).toDouble();
        // The amount is typed with a decimal comma and must come back with a point and two
        // decimals: "75,5" becomes "75.50".
        type(control, row, CostCell::MontantHT, QStringLiteral("75,5"));
        // Row and text are evaluated again at each poll, so a rebuild of the grid in between does
        // no harm.
        QTRY_COMPARE(cell(control, rowOf(control, id), CostCell::MontantHT),
                     QStringLiteral("75.50"));
        // An empty PendingSql is the sign that the server has accepted the line; until then the
        // statement would still be there.
        QTRY_COMPARE(control.costGrid().CostLines[size_t(rowOf(control, id)) + 1].PendingSql,
                     QString());
        QVERIFY(control.http().outcomeText().isEmpty());
        // Only this line changed, so the new total is the old one less the old amount plus the new
        // one. With an old amount of 100.00 it would be 1180.00 - 100.00 + 75.50 = 1155.50.
        const QString total = QString::number(1180.0 - before + 75.5, 'f', 2);

        // A second control loads the vehicle afresh from the demo server, so what it shows comes
        // from storage and not from the first control's memory.
        TAxZelvan& again = costTab(QStringLiteral("108"));
        QCOMPARE(cell(again, rowOf(again, id), CostCell::MontantHT), QStringLiteral("75.50"));
        QCOMPARE(forms(again).cFrevo->text(), total);
        QCOMPARE(pending(again, 5), QString()); // the stored copies were written with the line
    }

    // The placeholder's icon inserts a line with today's date; the new line's icon deletes it.
    void iconsAddAndDeleteALine() {
        // Vehicle 101 has no costs, so the placeholder is on row 0. The test deletes the line it
        // adds and leaves the vehicle as it was found.
        TAxZelvan& control = costTab(QStringLiteral("101"));
        control.show();
        QVERIFY(QTest::qWaitForWindowActive(&control));
        QCOMPARE(grid(control).rowCount(), 1);
        clickIcon(control, 0);
        QTRY_COMPARE_WITH_TIMEOUT(grid(control).rowCount(), 2, 2000);
        // A number in the first row shows that the line came back as a stored one; the placeholder
        // has moved down to row 1.
        QVERIFY(!cell(control, 0, CostCell::idFrevo).isEmpty());
        QCOMPARE(cell(control, 0, CostCell::DateFrevo),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(cell(control, 0, CostCell::TypeFrevo), QStringLiteral("interne"));
        QCOMPARE(control.costGrid().CostLines[1].Icon, CostIcon::Delete);

        // Same cell as the first click, but the icon there is now the delete one, so the click
        // takes the other path.
        clickIcon(control, 0);
        QTRY_COMPARE(grid(control).rowCount(), 1);
        QCOMPARE(control.costGrid().CostLines[1].Icon, CostIcon::Add);
        QVERIFY(control.http().outcomeText().isEmpty());
    }

    // Each save sends the first pending line only; the next one waits for the next save.
    void twoPendingCostLines() {
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        QCOMPARE(grid(control).rowCount(), 3);
        ScriptedServer& server = scripted();
        server.setFallback({200, kDone});
        // The lines are loaded from the demo server and only then is the address switched. Later
        // saves go to the script, so vehicle 107 keeps its two stored lines for the other tests
        // that start from it.
        control.setCustomProperty(AxDispid::BaseHRef, server.baseUrl());
        // Calling the edit handler directly makes a statement pending without sending it. Two such
        // calls leave two lines waiting at once.
        costs.ngFrevoEdit(CostCell::NFacture, 0, QStringLiteral("FA-1"));
        costs.ngFrevoEdit(CostCell::NFacture, 1, QStringLiteral("FA-2"));
        // Copied before saving, because a successful save empties PendingSql.
        const QString first = costs.CostLines[1].PendingSql;
        const QString second = costs.CostLines[2].PendingSql;
        QVERIFY(first.startsWith(
            QStringLiteral("Update [tVO - Frevo] set NFacture='FA-1' where (idFrevo=")));
        QVERIFY(second.startsWith(
            QStringLiteral("Update [tVO - Frevo] set NFacture='FA-2' where (idFrevo=")));

        QVERIFY(control.SaveChanges());
        auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(endpointOf(requests[0]), QByteArray("/AxUpdate"));
        QCOMPARE(statementOf(requests[0]), first);
        QCOMPARE(costs.CostLines[1].PendingSql, QString());
        // SavedValue moves on with the save, so the line's stored state now includes the new
        // invoice number.
        QCOMPARE(costs.CostLines[1].cell(CostCell::NFacture).SavedValue, QStringLiteral("FA-1"));
        QCOMPARE(costs.CostLines[2].PendingSql, second);

        QVERIFY(control.SaveChanges());
        // The list held so far is a copy from before this save and must be fetched again to see
        // the second request.
        requests = server.requests();
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(statementOf(requests[1]), second);
        QCOMPARE(costs.CostLines[2].PendingSql, QString());
    }

    // Nothing lost: a refused or unreachable save keeps the line's statement, the banner says
    // why, the tab stays, and the next save sends the same statement.
    void refusedLineStaysPending_data() {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("refused by the server") << true;
        QTest::newRow("server stopped") << false;
    }
    void refusedLineStaysPending() {
        QFETCH(bool, reachable);
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        ScriptedServer& failing = scripted();
        failing.setFallback({200, kRefused});
        // The address of a stopped server is still used below, so the save runs into a connection
        // that nobody answers.
        if (!reachable)
            failing.stop();
        control.setCustomProperty(AxDispid::BaseHRef, failing.baseUrl());
        // The change handler receives only column and row and finds the amount in the grid, so the
        // cell text must be set first. "99" then appears in the statement as 99.00.
        grid(control).item(0, CostCell::MontantHT)->setText(QStringLiteral("99"));
        costs.ngFrevoChange(CostCell::MontantHT, 0); // saves at once, and fails
        const QString statement = costs.CostLines[1].PendingSql;
        QVERIFY(statement.startsWith(
            QStringLiteral("Update [tVO - Frevo] set MontantHT=99.00 where (idFrevo=")));
        QVERIFY(!control.http().outcomeText().isEmpty());
        QVERIFY(!control.form()->PanelWarning->isHidden());
        QVERIFY(control.form()->JvXPBtnSave->isEnabled());
        const int costTab = control.form()->Tabs->currentIndex();
        // Leaving the tab is refused while the line cannot be saved: the index asked for is 0, but
        // the current one must still be that of the cost tab.
        control.form()->Tabs->setCurrentIndex(0);
        QCOMPARE(control.form()->Tabs->currentIndex(), costTab);

        // A fresh server starts with an empty request list, so its first request is certain to be
        // the repeated save and not the one that failed.
        ScriptedServer& working = scripted();
        working.setFallback({200, kDone});
        control.setCustomProperty(AxDispid::BaseHRef, working.baseUrl());
        control.form()->JvXPBtnSave->click();
        const auto requests = working.requests();
        // Only the first request matters here; the save button may send more than the cost line.
        QVERIFY(!requests.empty());
        QCOMPARE(statementOf(requests[0]), statement);
        QCOMPARE(costs.CostLines[1].PendingSql, QString());
        QVERIFY(control.http().outcomeText().isEmpty());
    }

    // Leaving a row while another line waits saves it first; a save that fails keeps the
    // selection where it was.
    void selectingAnotherRowSavesFirst() {
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        QTableWidget& g = grid(control);
        // The starting row is chosen while nothing is pending, so this move has no line to save.
        g.setCurrentCell(0, CostCell::NFacture);
        ScriptedServer& failing = scripted();
        failing.setFallback({200, kRefused});
        control.setCustomProperty(AxDispid::BaseHRef, failing.baseUrl());
        costs.ngFrevoEdit(CostCell::NFacture, 0, QStringLiteral("FA-9"));
        const QString statement = costs.CostLines[1].PendingSql;
        QVERIFY(!statement.isEmpty());

        g.setCurrentCell(1, CostCell::NFacture);
        // The move to row 1 was undone because the save it triggered was refused. The statement
        // also stays pending, word for word.
        QCOMPARE(g.currentRow(), 0);
        QCOMPARE(statementOf(failing.requests().front()), statement);
        QCOMPARE(costs.CostLines[1].PendingSql, statement);

        ScriptedServer& working = scripted();
        working.setFallback({200, kDone});
        control.setCustomProperty(AxDispid::BaseHRef, working.baseUrl());
        // The same move is tried again; this time the save succeeds first and the selection is
        // allowed to follow.
        g.setCurrentCell(1, CostCell::NFacture);
        QCOMPARE(g.currentRow(), 1);
        QCOMPARE(statementOf(working.requests().front()), statement);
        QCOMPARE(costs.CostLines[1].PendingSql, QString());
    }

    // A refused delete is sent again as the delete, not as an update zeroing the amount.
    void refusedDeleteStaysADelete() {
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        ScriptedServer& failing = scripted();
        failing.setFallback({200, kRefused});
        control.setCustomProperty(AxDispid::BaseHRef, failing.baseUrl());
        int row = 0;
        // Looks for the first line this user may delete. The loop has no bound of its own and
        // relies on vehicle 107 having such a line.
        while (costs.CostLines[size_t(row) + 1].Icon != CostIcon::Delete)
            ++row;
        const QString id = cell(control, row, CostCell::idFrevo);
        costs.ngFrevoCellClick(0, row);
        QCOMPARE(costs.CostLines[size_t(row) + 1].PendingSql,
                 QStringLiteral("Delete * from [tVO - Frevo] where (idFrevo=") + id + u')');
        // The line stays on screen after the refusal: two stored lines and the placeholder.
        QCOMPARE(grid(control).rowCount(), 3);
        QCOMPARE(statementOf(failing.requests().front()),
                 costs.CostLines[size_t(row) + 1].PendingSql);
    }

    // A placeholder saved without the icon's reload becomes a stored line under the server's
    // number: saving again inserts nothing twice.
    void placeholderIsInsertedOnce() {
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        ScriptedServer& server = scripted();
        // The queued reply answers the first request, the insert, and carries the number given by
        // the server. The fallback would answer whatever follows.
        server.queue({200, "<AxInsert><LogItems></LogItems><OutParams><NewID>9001</NewID></"
                           "OutParams></AxInsert>"});
        server.setFallback({200, kDone});
        control.setCustomProperty(AxDispid::BaseHRef, server.baseUrl());
        // Row 2 is the placeholder. The date goes in as day/month/year and must reach the
        // statement as month/day/year between # signs: 15/12/2026 becomes #12/15/2026#.
        costs.ngFrevoEdit(CostCell::DateFrevo, 2, QStringLiteral("15/12/2026"));
        QVERIFY(costs.NewCostLine);
        QVERIFY(costs.CostLines[3].PendingSql.startsWith(
            QStringLiteral("Insert into [tVO - Frevo] (DateFrevo,TypeFrevo, idVO, idFrevo ) Values "
                           "(#12/15/2026#,'interne', ")));
        // Journalled as it became pending, by its row while it has no number.
        const auto journalled = [&] {
            return PendingJournal().entries(JournalServer(server.baseUrl()), QStringLiteral("1"));
        };
        QCOMPARE(journalled().size(), size_t(1));
        // Copied now, because the save below removes the entry and its request key is still needed
        // for the comparison.
        const JournalEntry entry = journalled()[0];
        QCOMPARE(entry.key.kind, JournalKind::CostLine);
        // With no stored number to go by, the key is a plus sign and the line's index: grid row 2
        // is CostLines[3], hence "+3".
        QCOMPARE(entry.key.lineId, QStringLiteral("+3"));
        QVERIFY(entry.insert);
        QCOMPARE(entry.statement, costs.CostLines[3].PendingSql);

        QVERIFY(control.SaveChanges());
        auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(endpointOf(requests[0]), QByteArray("/AxInsert"));
        // The insert carries the key written to the journal beforehand, which ties the entry on
        // disk to the request on the wire.
        QVERIFY(requests[0].target.contains("RequestKey=" + entry.requestKey.toLatin1()));
        QCOMPARE(journalled().size(), size_t(0)); // acknowledged under the key it went in with
        QCOMPARE(costs.CostLines[3].Icon, CostIcon::Delete);
        QCOMPARE(cell(control, 2, CostCell::idFrevo), QStringLiteral("9001"));
        // The former placeholder is now a stored line and a new placeholder stands below it, so
        // three rows have become four.
        QCOMPARE(grid(control).rowCount(), 4);
        QCOMPARE(costs.CostLines[4].Icon, CostIcon::Add);

        // With nothing pending, saving still reports success but sends no request: the count stays
        // at one.
        QVERIFY(control.SaveChanges());
        QCOMPARE(server.requests().size(), size_t(1));
    }

    // The date column stays inside the date window; an unchanged date is let through.
    void dateOutsideTheWindowIsRefused() {
        TAxZelvan& control = costTab(QStringLiteral("107"));
        CostGrid& costs = control.costGrid();
        // Declared before the handler that writes to it, so that it outlives the handler.
        std::vector<MessageRequest> boxes;
        const ScopedMessageBoxHandler handler([&](const MessageRequest& r) {
            boxes.push_back(r);
            return MessageAnswer::Ok;
        });
        // The window is set on the model directly, which makes the test independent of the demo's
        // own options.
        control.view().model().OptDateStart = QDate(2023, 1, 1);
        control.view().model().OptDateEnd = QDate(2026, 12, 31);
        const QString stored = costs.CostLines[1].cell(CostCell::DateFrevo).SavedValue;
        QVERIFY(costs.ngFrevoEditAccept(CostCell::DateFrevo, 0, QStringLiteral("01/06/2025")));
        // The stored date is accepted because it is unchanged, whatever the window says, so an old
        // line can still be edited.
        QVERIFY(costs.ngFrevoEditAccept(CostCell::DateFrevo, 0, stored));
        QVERIFY(boxes.empty());
        // One day before the start of the window: the edit is refused and exactly one message box
        // appears.
        QVERIFY(!costs.ngFrevoEditAccept(CostCell::DateFrevo, 0, QStringLiteral("31/12/2022")));
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Contrôle de la date Frevo"));
        QCOMPARE(boxes[0].text,
                 QStringLiteral("La valeur du champ \"DateFrevo\" doit être comprise entre le "
                                "\"01/01/2023\" et le \"31/12/2026\""));
    }

    // The prices and the VAT mode drive the VAT and the margins.
    void marginsFollowThePrices_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("vat");
        // The margin is 12000 - 10000 - 0 = 2000 with the tax inside. 2000 / 1.196 gives 1672.24,
        // and the remaining 327.76 is the VAT. In the other mode the VAT field reads 0.00, but the
        // gross margin is the same.
        QTest::newRow("VAT on the margin") << 0 << "327.76";
        QTest::newRow("VAT on the whole price") << 1 << "0.00";
    }
    void marginsFollowThePrices() {
        QFETCH(int, mode);
        QFETCH(QString, vat);
        TAxZelvan& control = costTab(QStringLiteral("108"));
        ControlForms ui = forms(control);
        QCOMPARE(ui.cModeTVA->count(), 2);
        ui.cModeTVA->setCurrentIndex(mode);
        ui.cPrixReprise->setText(QStringLiteral("10000"));
        ui.cTPVO->setText(QStringLiteral("0"));
        ui.cPrixGarantie->setText(QStringLiteral("200"));
        ui.cPrixVente->setText(QStringLiteral("12000"));
        // The four prices are set first and one change event is fired at the end, so the margins
        // are worked out once from a complete set of values.
        QVERIFY(control.view().handlers().fire(ui.cPrixVente, ControlEvent::Change));
        QCOMPARE(ui.ccTVA->text(), vat);
        QCOMPARE(ui.cMBrute->text(), QStringLiteral("1672.24"));
        // Read from the screen and not written as 1180, because an earlier test has changed an
        // amount on this vehicle. With 1180.00 of costs the net margin would be 1672.24 - 1180 -
        // 200 = 292.24.
        const double costs = ui.cFrevo->text().toDouble();
        QCOMPARE(ui.cMNette->text(), QString::number(1672.24 - costs - 200, 'f', 2));
        QStringList statements;
        // The statements of all pages are joined, so the check does not depend on which page
        // carries the selling price.
        for (const QVariant& sql : control.property("pendingSql").toMap())
            statements << sql.toString();
        QVERIFY2(statements.join(u'\n').contains(QStringLiteral("PrixVente=12000")),
                 qPrintable(statements.join(u'\n')));
    }
};

QTEST_MAIN(TestCostGrid)
#include "test_cost_grid.moc"
