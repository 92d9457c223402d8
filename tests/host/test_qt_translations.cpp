// Qt's own texts in the host: the folder dialog the photo tab opens speaks French.
#include "qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>

using namespace zelvan;

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void folderDialogInFrench() {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_fr.qm")))
            QSKIP("qt6-translations-l10n is not installed");
        QVERIFY(InstallQtFrench(*qApp));
        // As the photo tab asks for its camera folder, without the desktop's own dialog.
        QFileDialog dialog(nullptr, QStringLiteral("Sélection du répertoire des Clichés"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.show();
        QStringList buttons;
        for (const QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
            buttons << b->text().remove(QLatin1Char('&'));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Annuler", "Choisir"}));
        QStringList labels;
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            labels << l->text();
        for (const char* french : {"Voir dans :", "Dossier :"})
            QVERIFY2(labels.contains(QString::fromUtf8(french)), qPrintable(labels.join('|')));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
