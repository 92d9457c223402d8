#pragma once
// Every control test runs in its own folders: reply files ($TEMP), the log ($XDG_STATE_HOME)
// and the registry file, with no Windir and no proxy from the machine.

#include "net/write_log.h"
#include "platform/qt/message_box.h"
#include "shell/record/conflict_dialog.h"
#include "shell/record/pending_offer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

class ShellTestEnv {
public:
    ShellTestEnv() {
        qputenv("TEMP", dir_.filePath(QStringLiteral("temp")).toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toUtf8());
        qputenv("ZELVAN_REGISTRY", dir_.filePath(QStringLiteral("registry.ini")).toUtf8());
        for (const char* name : {"Windir", "WINDIR", "http_proxy", "HTTP_PROXY"})
            qunsetenv(name);
        QDir(dir_.path()).mkpath(QStringLiteral("temp"));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The log's messages, time stamps cut off.
    static QStringList logMessages() {
        QFile file(LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            const qsizetype dash = line.indexOf(QStringLiteral(" - "));
            if (dash >= 0)
                messages << line.mid(dash + 3);
        }
        return messages;
    }

private:
    QTemporaryDir dir_;
    // A box that no test answers would wait for a click that never comes: it fails the test
    // instead, answered No (or OK) so that the test goes on to its own checks.
    ScopedMessageBoxHandler unexpectedBoxes_{[](const MessageRequest& box) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("unexpected message box \"%1\": %2").arg(box.title, box.text)),
            __FILE__, __LINE__);
        return box.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }};
    // A control started after another left an edit pending offers it: left for later unless
    // the test answers.
    ScopedPendingOfferHandler laterOffers_{
        [](const PendingQuestion&) { return PendingChoice::Later; }};
    // No test expects another user's change unless it answers the question itself: cancelled,
    // so nothing is sent.
    ScopedConflictHandler unexpectedConflicts_{[](const ConflictQuestion& q) -> ConflictAnswer {
        QTest::qFail(
            qPrintable(QStringLiteral("unexpected conflict question on %1 field(s), first %2")
                           .arg(q.conflicts.size())
                           .arg(q.conflicts.empty() ? QString() : q.conflicts.front().name)),
            __FILE__, __LINE__);
        return std::nullopt;
    }};
};

#include "child_process_guard.h"

#include <QProcess>
#include <QRegularExpression>

#include <httplib.h>

#include <QMap>
#include <QUrl>

// The reference server on a fresh demo database in `dir`, on a free loopback port; stopped
// with the object. The demo's users 1 (vendeur), 2 (compta) and 3 (admin) are given a password
// and signed in: base(idUser) and images(idUser) are the BaseHRef and URLImages of that user's
// session, the ones the sign-in page gives. base() is empty when the server did not start or a
// sign-in failed (error() says why).
class DemoServer {
public:
    explicit DemoServer(const QString& dir) : dir_(dir) {
#ifdef ZELVAN_SERVER_BIN
        const QStringList database = {QStringLiteral("--db"), dir + QStringLiteral("/demo.db"),
                                      QStringLiteral("--photos"), dir + QStringLiteral("/photos")};
        for (const char* id : {"1", "2", "3"}) {
            QProcess set;
            set.start(QStringLiteral(ZELVAN_SERVER_BIN),
                      database + QStringList{QStringLiteral("--demo"),
                                             QStringLiteral("--set-password"),
                                             QString::fromLatin1(login(id))});
            set.write(password(id) + '\n');
            set.closeWriteChannel();
            if (!set.waitForFinished(120000) || set.exitCode() != 0) {
                error_ = "--set-password: " + set.readAllStandardError();
                return;
            }
        }
        process_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
        process_.setArguments(database +
                              QStringList{QStringLiteral("--port"), QStringLiteral("0")});
        EndWithThisProcess(process_);
        process_.start();
        if (!process_.waitForStarted())
            return;
        const QByteArray prefix = "BaseHRef  : ";
        QString root;
        while (root.isEmpty() && process_.waitForReadyRead(10000)) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix))
                    root = QString::fromUtf8(line.mid(prefix.size()));
            }
        }
        const QUrl url(root);
        httplib::Client client(url.host().toStdString(), url.port());
        for (const char* id : {"1", "2", "3"}) {
            const httplib::Params form{{"login", login(id)},
                                       {"password", password(id).toStdString()}};
            const auto page = client.Post("/signin", form);
            const QString html = page ? QString::fromStdString(page->body) : QString();
            const auto param = [&html](const char* name) {
                const auto m =
                    QRegularExpression(
                        QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(QLatin1String(name)))
                        .match(html);
                return m.hasMatch() ? m.captured(1) : QString();
            };
            if (param("BaseHRef").isEmpty()) {
                error_ = QByteArray("sign-in failed for ") + login(id);
                return;
            }
            bases_[id] = param("BaseHRef");
            images_[id] = param("URLImages");
            controls_[id] = {param("OCXName"), param("OCXVersion")};
        }
#endif
    }
    ~DemoServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    static bool built() {
#ifdef ZELVAN_SERVER_BIN
        return true;
#else
        return false;
#endif
    }
    QString base(const QString& idUser = QStringLiteral("1")) const {
        return bases_.value(idUser);
    }
    QString images(const QString& idUser = QStringLiteral("1")) const {
        return images_.value(idUser);
    } // URLImages
    // The control the server's page asks for: OCXName and OCXVersion.
    std::pair<QString, QString> control(const QString& idUser = QStringLiteral("1")) const {
        return controls_.value(idUser);
    }
    QString photoDir() const {
        return dir_ + QStringLiteral("/photos");
    }
    QByteArray error() {
        return error_ + process_.readAllStandardError();
    }

private:
    static const char* login(const QString& idUser) {
        return idUser == u"1" ? "vendeur" : idUser == u"2" ? "compta" : "admin";
    }
    static QByteArray password(const QString& idUser) {
        return "demo-" + idUser.toLatin1();
    }

    QProcess process_;
    QString dir_;
    QMap<QString, QString> bases_;
    QMap<QString, QString> images_;
    QMap<QString, std::pair<QString, QString>> controls_;
    QByteArray error_;
};

#include "shell/axzelvan.h"

#include <QLineEdit>
#include <memory>

// Types into a bound edit of the control as the user would: its change handler rebuilds the
// page's statement. nullptr when there is no such edit.
inline QLineEdit* TypeInto(TAxZelvan& control, const QString& name, const QString& text) {
    auto* field = control.findChild<QLineEdit*>(name);
    if (field) {
        field->setText(text);
        control.EditChange(field);
    }
    return field;
}

// A control of the demo dealership showing a record, as the host starts it: the lists and the
// structure fetched, then the record.
inline std::unique_ptr<TAxZelvan> ShowDemoRecord(const QString& base, const QString& idTVO,
                                                 const QString& idUser = QStringLiteral("1"),
                                                 const QString& idClient = QString()) {
    auto control = std::make_unique<TAxZelvan>();
    control->setCustomProperty(AxDispid::BaseHRef, base);
    control->setCustomProperty(AxDispid::idTVO, idTVO);
    control->setCustomProperty(AxDispid::idClient, idClient);
    control->setCustomProperty(AxDispid::idUser, idUser);
    control->setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
    control->setCustomProperty(AxDispid::UserSite, QStringLiteral("LYON"));
    control->UpdateParams();
    control->UpdateView(true);
    return control;
}

// The record reply the control last loaded, as the server sent it ("XmlVO.xml" or "XmlCL.xml"):
// scripted as the answer to the check made before an update, it says nobody changed the record.
inline QByteArray LoadedRecordReply(const QString& replyFile = QStringLiteral("XmlVO.xml")) {
    QFile file(QDir(qEnvironmentVariable("TEMP")).filePath(replyFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The environment and the reference server of a test case, made in initTestCase and gone in
// cleanupTestCase (the folders last).
struct DemoCase {
    QTemporaryDir dir;
    ShellTestEnv env;
    DemoServer server{dir.path()};
};

// The thirteen writes of the demo page, as the host makes them: they start the control.
// Salesman 1 of LYON unless told otherwise; base is the BaseHRef of that user's session.
inline void WriteDemoPage(TAxZelvan& control, const QString& base, const QString& idTVO,
                          const QString& idUser = QStringLiteral("1"),
                          const QString& idClient = QString()) {
    const std::pair<DISPID, QString> page[] = {{AxDispid::HttpRoot, base},
                                               {AxDispid::BaseHRef, base},
                                               {AxDispid::idTVO, idTVO},
                                               {AxDispid::OCXName, QString()},
                                               {AxDispid::OCXVersion, QString()},
                                               {AxDispid::URLImages, QString()},
                                               {AxDispid::idUser, idUser},
                                               {AxDispid::UserConcession, QStringLiteral("ZELVAN")},
                                               {AxDispid::UserSite, QStringLiteral("LYON")},
                                               {AxDispid::WhereClause, QString()},
                                               {AxDispid::OrderClause, QString()},
                                               {AxDispid::vFromHtml, QStringLiteral("1")},
                                               {AxDispid::idClient, idClient}};
    for (const auto& [id, value] : page)
        control.setCustomProperty(id, value);
}
