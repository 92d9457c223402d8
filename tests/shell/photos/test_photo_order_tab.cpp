// The vehicle's photos put in the order buyers see them, on the photo tab of a shown control
// against the reference server: by "Monter" / "Descendre" and their keys, by a drag dropped on
// the list, the first made the default photo; a refused order leaves the order as stored and
// says why, and waits in the journal for the next start, which sends it when told to.
#include "control_forms.h"
#include "edit/pending_journal.h"
#include "net/http_layer.h"
#include "shell/axzelvan.h"
#include "shell/photos/list_drop_move.h"
#include "shell/photos/photo_page.h"
#include "shell/record/pending_offer.h"
#include "shell_test_env.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <sqlite3.h>

using namespace zelvan;

namespace {

QStringList texts(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

QString photo(int idVO, int n) {
    return QStringLiteral("V%1-%2").arg(idVO, 7, 10, QChar('0')).arg(n, 2, 10, QChar('0'));
}

QStringList photos(int idVO, const QList<int>& numbers) {
    QStringList out;
    for (int n : numbers)
        out << photo(idVO, n);
    return out;
}

} // namespace

class TestPhotoOrderTab : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DemoCase> demo_;
    std::unique_ptr<TAxZelvan> control_;

    ControlForms ui() { return forms(*control_); }
    QTreeWidget* list() { return ui().cListImageVO; }

    // SQL on the reference server's database from outside, as an administrator's tool: rows
    // as lines of "a|b", "error: ..." on failure.
    QString sql(const QString& statement) const {
        sqlite3* db = nullptr;
        QString out;
        if (sqlite3_open_v2(
                QFile::encodeName(demo_->dir.filePath(QStringLiteral("demo.db"))).constData(), &db,
                SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return QStringLiteral("error: open");
        }
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        int rc = SQLITE_ROW;
        while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out += (out.isEmpty() ? QString() : QStringLiteral("\n")) + cells.join(u'|');
        }
        if (st && rc != SQLITE_DONE)
            out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // The vehicle's photos as the server stores their order.
    QStringList stored(int idVO) const {
        return sql(QStringLiteral("SELECT NomImage FROM \"tVO - Liens Images\" WHERE idVO = %1 "
                                  "ORDER BY NumImage, idImage")
                       .arg(idVO))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    QString storedDefault(int idVO) const {
        return sql(QStringLiteral("SELECT NomImage FROM tVehicles WHERE idVO = %1").arg(idVO));
    }
    // Photos 1..count linked to the vehicle, the first its default.
    void link(int idVO, int count) {
        for (int n = 1; n <= count; ++n)
            QCOMPARE(sql(QStringLiteral("INSERT INTO \"tVO - Liens Images\" (idImage, idVO, "
                                        "NumImage, NomImage, DateImage) VALUES (%1, %2, %3, '%4', "
                                        "'2024-11-20 10:0%3:00')")
                             .arg(idVO * 100 + n)
                             .arg(idVO)
                             .arg(n)
                             .arg(photo(idVO, n))),
                     QString());
        QCOMPARE(sql(QStringLiteral("UPDATE tVehicles SET NomImage = '%1' WHERE idVO = %2")
                         .arg(photo(idVO, 1))
                         .arg(idVO)),
                 QString());
    }
    void setGroups(const QString& groups) {
        QCOMPARE(sql(QStringLiteral("DELETE FROM tUserGroups WHERE idUser = 1")), QString());
        QCOMPARE(sql(QStringLiteral("INSERT INTO tUserGroups (idUser, idGroup) SELECT 1, idGroup "
                                    "FROM tGroups WHERE GroupName = '%1'")
                         .arg(groups)),
                 QString());
    }
    std::vector<JournalEntry> journalled() const {
        return PendingJournal().entries(JournalServer(demo_->server.base()), QStringLiteral("1"));
    }

    // A demo vehicle on its photo tab, in a window of its own that has the keyboard.
    void show(int idVO) {
        control_ = std::make_unique<TAxZelvan>();
        WriteDemoPage(*control_, demo_->server.base(), QString::number(idVO));
        control_->setCustomProperty(AxDispid::URLImages, demo_->server.images());
        QTRY_VERIFY_WITH_TIMEOUT(control_->isStarted(), 20000);
        QCOMPARE(control_->http().outcomeText(), QString());
        control_->resize(1024, 700);
        control_->show();
        QApplication::setActiveWindow(control_.get());
        QVERIFY(QTest::qWaitForWindowActive(control_.get()));
        ui().Tabs->setCurrentWidget(ui().Sheet06);
    }
    void choose(const QString& name) {
        const auto found = list()->findItems(name, Qt::MatchExactly, 0);
        QVERIFY2(!found.isEmpty(), qPrintable(name));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(found.front()).center());
        QCOMPARE(list()->currentItem(), found.front());
    }
    // What the list shows, where "***" is, and what the server stores, all in one order.
    void showsAndStores(int idVO, const QList<int>& order) {
        const QStringList names = photos(idVO, order);
        QCOMPARE(texts(list(), 0), names);
        QCOMPARE(stored(idVO), names);
        QCOMPARE(storedDefault(idVO), names.front());
        QCOMPARE(ui().cNomImage->text(), names.front());
        QCOMPARE(texts(list(), 2).indexOf(QStringLiteral("***")), 0);
    }

    // The list's own drag of `row`, as the view makes it when a drag starts there.
    std::unique_ptr<QMimeData> dragOf(QTreeWidget* from, int row) {
        QModelIndexList indexes;
        for (int c = 0; c < from->columnCount(); ++c)
            indexes << from->model()->index(row, c);
        return std::unique_ptr<QMimeData>(from->model()->mimeData(indexes));
    }
    // Enter, move and drop at `at` on the list's viewport, as the platform delivers a drag;
    // whether the list took the drop.
    bool dropAt(const QMimeData* data, QPoint at) {
        QWidget* viewport = list()->viewport();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // Taken as a copy, so that a view that started the drag removes nothing.
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    QPoint upperPartOf(int row) {
        const QRect r = list()->visualItemRect(list()->topLevelItem(row));
        return {r.center().x(), r.top() + 2};
    }

private slots:
    void initTestCase() {
        if (!DemoServer::built())
            QSKIP("the reference server is not built");
        demo_ = std::make_unique<DemoCase>();
        QVERIFY2(!demo_->server.base().isEmpty(), demo_->server.error().constData());
    }
    void cleanupTestCase() {
        control_.reset();
        demo_.reset();
    }
    void init() { setGroups(QStringLiteral("VENDEURS")); }
    void cleanup() {
        control_.reset();
        PendingJournal journal;
        for (const JournalEntry& e : journalled())
            journal.remove(e.key);
    }

    // The buttons move the selected photo one place and keep it selected; the keys do the same
    // in the list, and a button that reaches the end gives the focus back to the list. Each move
    // is stored at once; the first is the default photo, and the default photo chosen goes first.
    void buttonsAndKeysMoveTheSelected() {
        link(120, 4);
        show(120);
        showsAndStores(120, {1, 2, 3, 4});
        QVERIFY(!ui().czCmdUpImageVO->isEnabled());
        choose(photo(120, 3));
        QVERIFY(ui().czCmdUpImageVO->isEnabled() && ui().czCmdDownImageVO->isEnabled());

        ui().czCmdUpImageVO->click();
        QCOMPARE(control_->http().outcomeText(), QString());
        showsAndStores(120, {1, 3, 2, 4});
        QCOMPARE(list()->currentItem()->text(0), photo(120, 3));

        // By the keyboard: the button has the focus, Space presses it until the top.
        ui().czCmdUpImageVO->setFocus();
        QTest::keyClick(ui().czCmdUpImageVO, Qt::Key_Space);
        showsAndStores(120, {3, 1, 2, 4});
        QVERIFY(!ui().czCmdUpImageVO->isEnabled());
        QCOMPARE(QApplication::focusWidget(), list());

        QTest::keyClick(list(), Qt::Key_Down, Qt::AltModifier);
        showsAndStores(120, {1, 3, 2, 4});
        QTest::keyClick(list(), Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(list(), Qt::Key_Down, Qt::AltModifier);
        showsAndStores(120, {1, 2, 4, 3});
        QVERIFY(!ui().czCmdDownImageVO->isEnabled());
        QCOMPARE(list()->currentItem()->text(0), photo(120, 3));
        QCOMPARE(QApplication::focusWidget(), list());
        // Past the end nothing is sent.
        QTest::keyClick(list(), Qt::Key_Down, Qt::AltModifier);
        showsAndStores(120, {1, 2, 4, 3});
        // Alt+Up from the list, and the plain arrows still only move the selection.
        QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
        showsAndStores(120, {1, 2, 3, 4});
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(list()->currentItem()->text(0), photo(120, 2));
        showsAndStores(120, {1, 2, 3, 4});
        // The default photo chosen is put first.
        choose(photo(120, 4));
        ui().czCmdDefaultImageVO->click();
        showsAndStores(120, {4, 1, 2, 3});
        // Read again, the record shows the order stored.
        show(120);
        showsAndStores(120, {4, 1, 2, 3});
    }

    // A photo dragged onto the upper part of another goes before it, below the last one to the
    // end; the new first is the default. A drag from the camera folder's list is not taken.
    void dragAndDrop() {
        link(121, 3);
        show(121);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, upperPartOf(2));
        QVERIFY(dropAt(dragOf(list(), 2).get(), upperPartOf(0)));
        QTRY_COMPARE(stored(121), photos(121, {3, 1, 2}));
        showsAndStores(121, {3, 1, 2});
        QCOMPARE(list()->currentItem()->text(0), photo(121, 3));

        const QRect last = list()->visualItemRect(list()->topLevelItem(2));
        QVERIFY(dropAt(dragOf(list(), 0).get(), QPoint(last.center().x(), last.bottom() + 20)));
        QTRY_COMPARE(stored(121), photos(121, {1, 2, 3}));
        showsAndStores(121, {1, 2, 3});

        // Onto its own place: nothing is sent.
        const QString audits = sql(QStringLiteral("SELECT count(*) FROM tAudit"));
        QVERIFY(dropAt(dragOf(list(), 1).get(), upperPartOf(1)));
        QTest::qWait(100);
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM tAudit")), audits);

        QTreeWidget* camera = ui().cListImageSource;
        camera->clear();
        camera->addTopLevelItem(new QTreeWidgetItem(QStringList{"IMG_0001.jpg", QString()}));
        QVERIFY(!dropAt(dragOf(camera, 0).get(), upperPartOf(0)));
        QTest::qWait(100);
        showsAndStores(121, {1, 2, 3});
    }

    // Without the right to choose the default photo, nothing moves: the buttons are off and the
    // list takes no drop.
    void noRightNoMove() {
        link(122, 2);
        setGroups(QStringLiteral("PROFID"));
        show(122);
        choose(photo(122, 2));
        QVERIFY(!ui().czCmdUpImageVO->isEnabled());
        QVERIFY(!list()->dragEnabled());
        QVERIFY(!dropAt(dragOf(list(), 1).get(), upperPartOf(0)));
        QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
        QTest::qWait(100);
        QCOMPARE(stored(122), photos(122, {1, 2}));
        QVERIFY(journalled().empty());
    }

    // The server refuses: the rights were taken away since the record was shown, or a photo
    // of the list is now another vehicle's. The list shows the order as stored, the banner says
    // why in French, and the order waits in the journal with the key it was sent with.
    void refusedOrderLeavesTheStoredOrder_data() {
        QTest::addColumn<int>("idVO");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("why");
        QTest::newRow("rights taken away")
            << 123 << QStringLiteral("DELETE FROM tUserGroups WHERE idUser = 1")
            << QStringLiteral("Droits insuffisants : l'ordre des clichés n'est pas modifiable");
        QTest::newRow("a photo now another vehicle's")
            << 124
            << QStringLiteral(
                   "UPDATE \"tVO - Liens Images\" SET idVO = 101 WHERE NomImage = 'V0000124-02'")
            << QStringLiteral("le cliché V0000124-02 n'est pas un cliché de ce véhicule");
    }
    void refusedOrderLeavesTheStoredOrder() {
        QFETCH(int, idVO);
        QFETCH(QString, change);
        QFETCH(QString, why);
        link(idVO, 3);
        show(idVO);
        QCOMPARE(sql(change), QString());
        const QStringList before = stored(idVO);
        choose(photo(idVO, 3));
        ui().czCmdUpImageVO->click();
        QVERIFY2(control_->http().outcomeText().contains(why),
                 qPrintable(control_->http().outcomeText()));
        QVERIFY(ui().PanelWarning->isVisible());
        QVERIFY2(ui().LbWarning->text().contains(why), qPrintable(ui().LbWarning->text()));
        QCOMPARE(texts(list(), 0), photos(idVO, {1, 2, 3}));
        QCOMPARE(stored(idVO), before);
        QCOMPARE(list()->currentItem()->text(0), photo(idVO, 3));
        const std::vector<JournalEntry> left = journalled();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].key.kind, JournalKind::PhotoOrder);
        QCOMPARE(
            left[0].statement,
            QStringLiteral("idVO=%1&Images=%2").arg(idVO).arg(photos(idVO, {1, 3, 2}).join(',')));
        QVERIFY(!left[0].requestKey.isEmpty());
    }

    // A refused order is not lost: the next start offers it, and sends it when told to.
    void refusedOrderOfferedAtTheNextStart() {
        link(125, 3);
        show(125);
        setGroups(QStringLiteral("PROFID"));
        choose(photo(125, 2));
        ui().czCmdUpImageVO->click();
        QVERIFY(!control_->http().outcomeText().isEmpty());
        QCOMPARE(stored(125), photos(125, {1, 2, 3}));
        control_.reset();
        setGroups(QStringLiteral("VENDEURS"));

        QStringList questions;
        const ScopedPendingOfferHandler offers([&](const PendingQuestion& q) {
            questions << q.text;
            return PendingChoice::Send;
        });
        show(125);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("véhicule 125")) &&
                     questions[0].contains(QStringLiteral("Ordre des clichés : ") +
                                           photos(125, {2, 1, 3}).join(QStringLiteral(", "))),
                 qPrintable(questions[0]));
        QTRY_COMPARE(stored(125), photos(125, {2, 1, 3}));
        QVERIFY(journalled().empty());
        QTRY_COMPARE(texts(list(), 0), photos(125, {2, 1, 3}));
        QCOMPARE(ui().cNomImage->text(), photo(125, 2));
    }
};

QTEST_MAIN(TestPhotoOrderTab)
#include "test_photo_order_tab.moc"
