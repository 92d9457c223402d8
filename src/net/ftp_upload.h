#pragma once
// Uploading files to the photo server by FTP over libcurl: one login, one change of folder,
// the files in order. Blocks the caller while the Qt event loop runs (as the HTTP requests do).
//
// The password never comes from the settings file: it is the environment's
// ZELVAN_FTP_PASSWORD, else the user's ~/.netrc entry for the host (login and password).

#include <QString>
#include <functional>
#include <vector>

namespace zelvan {

struct FtpTarget {
    QString host; // "name" or "name:port" (port 21 by default)
    QString user;
    QString password;                                // empty: login and password from ~/.netrc
    QString folder = QStringLiteral("www/voimages"); // must exist: it is never created
    int timeoutMs = 15000;                           // longest wait without progress
};

struct FtpFile {
    QString localPath;
    QString remoteName;
};

// Empty when every file arrived; else why not (French text). `afterFile` runs after each
// file but the last.
QString FtpUpload(const FtpTarget& target, const std::vector<FtpFile>& files,
                  const std::function<void()>& afterFile = {});

// The password for the photo server from the environment (empty when unset).
QString FtpPasswordFromEnvironment();

} // namespace zelvan
