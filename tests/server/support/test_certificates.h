#pragma once
// A private certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made by the openssl command in a folder of the test's. Header only: the
// control's suites use it too.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TestCertificates {
    QString caFile, certFile, keyFile; // PEM files
    QString error;                     // empty when all were made
};

inline QString runOpenssl(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "openssl " + arguments.join(' ') + ": " +
               QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

// `name` prefixes the files, so one folder may hold two authorities. The server's key is on the
// P-256 curve, or RSA when `rsaServerKey` (the suites of a static RSA key exchange need one).
inline TestCertificates makeTestCertificates(const QString& folder, const QString& name = "test",
                                             bool rsaServerKey = false) {
    const QDir dir(folder);
    TestCertificates c;
    c.caFile = dir.filePath(name + "-ca.pem");
    c.certFile = dir.filePath(name + "-server.pem");
    c.keyFile = dir.filePath(name + "-server.key");
    const QString caKey = dir.filePath(name + "-ca.key"),
                  request = dir.filePath(name + "-server.csr"),
                  extensions = dir.filePath(name + "-server.ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)) {
        c.error = "cannot write " + extensions;
        return c;
    }
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    for (const QStringList& step :
         {QStringList{"req", "-x509"} + ec +
              QStringList{"-keyout", caKey, "-out", c.caFile, "-days", "2", "-subj",
                          "/CN=Autorite de test " + name},
          QStringList{"req"} + (rsaServerKey ? QStringList{"-newkey", "rsa:2048", "-nodes"} : ec) +
              QStringList{"-keyout", c.keyFile, "-out", request, "-subj", "/CN=127.0.0.1"},
          QStringList{"x509", "-req", "-in", request, "-CA", c.caFile, "-CAkey", caKey,
                      "-CAcreateserial", "-out", c.certFile, "-days", "2", "-extfile",
                      extensions}}) {
        c.error = runOpenssl(step);
        if (!c.error.isEmpty())
            return c;
    }
    return c;
}
