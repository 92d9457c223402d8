#include "net/ftp_upload.h"

#include "net/event_pump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <curl/curl.h>
#include <memory>

namespace zelvan {

namespace {
struct Upload {
    QFile* file = nullptr;
    QElapsedTimer clock;
    qint64 lastActivityMs = 0;
};

size_t onRead(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    upload->lastActivityMs = upload->clock.elapsed();
    const qint64 n = upload->file->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

QString hostOf(const QString& host) {
    const qsizetype colon = host.lastIndexOf(u':');
    return colon > 0 ? host.left(colon) : host;
}

int portOf(const QString& host) {
    const qsizetype colon = host.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? host.mid(colon + 1).toInt(&ok) : 21;
    return ok || colon <= 0 ? port : 21;
}
} // namespace

QString FtpPasswordFromEnvironment() {
    return qEnvironmentVariable("ZELVAN_FTP_PASSWORD");
}

QString FtpUpload(const FtpTarget& target, const std::vector<FtpFile>& files,
                  const std::function<void()>& afterFile) {
    if (target.host.isEmpty())
        return QStringLiteral("Aucun serveur FTP n'est configuré pour les clichés.");
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return QStringLiteral("Transfert FTP impossible : libcurl n'a pas démarré.");
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    if (!password.isEmpty()) {
        curl_easy_setopt(easy.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, password.constData());
    } else {
        // The login and its password both come from the host's ~/.netrc entry.
        curl_easy_setopt(easy.get(), CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    }
    const QByteArray netrc = QFile::encodeName(QDir::homePath() + QStringLiteral("/.netrc"));
    curl_easy_setopt(easy.get(), CURLOPT_NETRC_FILE, netrc.constData());
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_FTP_FILEMETHOD,
                     static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "ftp");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorBuffer);

    for (size_t i = 0; i < files.size(); ++i) {
        QFile file(files[i].localPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("Transfert FTP impossible : %1 ne peut être lu.")
                .arg(files[i].localPath);
        QUrl url;
        url.setScheme(QStringLiteral("ftp"));
        url.setHost(hostOf(target.host));
        url.setPort(portOf(target.host));
        url.setPath(u'/' + target.folder + u'/' + files[i].remoteName);
        const QByteArray wire = url.toEncoded();
        Upload upload;
        upload.file = &file;
        upload.clock.start();
        curl_easy_setopt(easy.get(), CURLOPT_URL, wire.constData());
        curl_easy_setopt(easy.get(), CURLOPT_READDATA, &upload);
        curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(file.size()));
        errorBuffer[0] = 0;
        curl_multi_add_handle(multi.get(), easy.get());
        CURLcode code = CURLE_OK;
        bool timedOut = false;
        for (;;) {
            int running = 0;
            curl_multi_perform(multi.get(), &running);
            if (running == 0) {
                int queued = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued))
                    if (msg->msg == CURLMSG_DONE)
                        code = msg->data.result;
                break;
            }
            if (upload.clock.elapsed() - upload.lastActivityMs > target.timeoutMs) {
                timedOut = true;
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
            PumpEvents();
        }
        curl_multi_remove_handle(multi.get(), easy.get());
        const QString server = hostOf(target.host);
        if (timedOut)
            return QStringLiteral("Transfert FTP interrompu : %1 ne répond plus.").arg(server);
        if (code == CURLE_LOGIN_DENIED)
            return QStringLiteral(
                       "Transfert FTP refusé : identifiant ou mot de passe rejeté par %1.")
                .arg(server);
        if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_FTP_COULDNT_RETR_FILE)
            return QStringLiteral(
                       "Transfert FTP refusé : le dossier %1 de %2 n'est pas accessible.")
                .arg(target.folder, server);
        if (code != CURLE_OK) {
            const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                                  : QString::fromUtf8(curl_easy_strerror(code));
            return QStringLiteral("Transfert FTP vers %1 impossible : %2").arg(server, detail);
        }
        if (afterFile && i + 1 < files.size())
            afterFile();
    }
    return {};
}

} // namespace zelvan
