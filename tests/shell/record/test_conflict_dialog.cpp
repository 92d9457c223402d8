// The question about another user's changes, as the user sees it: the three values of each
// field, one answer per field, and "Enregistrer" only once every field has its answer.
#include "shell/record/conflict_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace zelvan;

namespace {

const std::vector<UpdateConflict> kConflicts{{1, QStringLiteral("Kms"), QStringLiteral("36073"),
                                              QStringLiteral("38000"), QStringLiteral("40000")},
                                             {2, QStringLiteral("P.V."), QStringLiteral("1234.50"),
                                              QStringLiteral("1300.00"), QStringLiteral("1250")}};

QAbstractButton* button(QWidget* in, const QString& text, int row = -1) {
    QWidget* scope = in;
    if (row >= 0)
        scope = in->findChild<QTableWidget*>(QStringLiteral("ConflictTable"))->cellWidget(row, 4);
    for (QAbstractButton* b : scope->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Asks with the real dialog; `user` plays the user on it. The dialog is closed whatever
// `user` leaves undone, so that a failed check cannot hang the test.
ConflictAnswer askAndAnswer(const std::function<void(QDialog&)>& user) {
    QTimer::singleShot(0, [user] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTest::qFail("no dialog shown", __FILE__, __LINE__);
            return;
        }
        user(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    return AskConflicts({nullptr, kConflicts});
}

} // namespace

class TestConflictDialog : public QObject {
    Q_OBJECT
private slots:
    void showsTheThreeValues() {
        QStringList headers, rows;
        QString title;
        askAndAnswer([&](QDialog& dialog) {
            title = dialog.windowTitle();
            const auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ConflictTable"));
            QVERIFY(table);
            for (int c = 0; c < 4; ++c)
                headers << table->horizontalHeaderItem(c)->text();
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 4; ++c)
                    cells << table->item(r, c)->text();
                rows << cells.join(u'|');
            }
        });
        QCOMPARE(title, QStringLiteral("Modification par un autre utilisateur"));
        QCOMPARE(headers,
                 (QStringList{"Champ", "Valeur chargée", "Valeur enregistrée", "Votre valeur"}));
        QCOMPARE(rows, (QStringList{"Kms|36073|38000|40000", "P.V.|1234.50|1300.00|1250"}));
    }

    // Neither answer is assumed for a field: saving waits until each has one.
    void saveWaitsForEveryField() {
        bool enabledBefore = true, enabledHalfway = true;
        const ConflictAnswer answer = askAndAnswer([&](QDialog& dialog) {
            QAbstractButton* save = button(&dialog, QStringLiteral("Enregistrer"));
            QAbstractButton* keep = button(&dialog, QStringLiteral("Garder ma valeur"), 0);
            QAbstractButton* take =
                button(&dialog, QStringLiteral("Prendre la valeur enregistrée"), 1);
            QVERIFY(save && keep && take);
            enabledBefore = save->isEnabled();
            keep->click();
            enabledHalfway = save->isEnabled();
            take->click();
            QVERIFY(save->isEnabled());
            save->click();
        });
        QVERIFY(!enabledBefore);
        QVERIFY(!enabledHalfway);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, (std::vector<ConflictChoice>{ConflictChoice::KeepMine,
                                                       ConflictChoice::TakeStored}));
    }

    void cancelAnswersNothing() {
        const ConflictAnswer answer = askAndAnswer([](QDialog& dialog) {
            button(&dialog, QStringLiteral("Garder ma valeur"), 0)->click();
            button(&dialog, QStringLiteral("Garder ma valeur"), 1)->click();
            button(&dialog, QStringLiteral("Annuler"))->click();
        });
        QVERIFY(!answer.has_value());
    }
};

QTEST_MAIN(TestConflictDialog)
#include "test_conflict_dialog.moc"
