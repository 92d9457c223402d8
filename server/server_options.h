#pragma once
// The command line of zelvan-server (after the administration commands, which
// db/admin_commands.h reads): what it asks the server to do, or the text to print and stop.
// Reads nothing but the --config files it names; writes nothing.

#include "protocol/forwarded_for.h"
#include "storage/photo_storage.h"

#include <string>
#include <vector>

namespace zelvan {

struct ServerOptions {
    std::string db;        // --db: a SQLite file, or a PostgreSQL address
    bool postgres = false; // db names a PostgreSQL database
    std::string bind = "127.0.0.1";
    long port = 8080;   // 0: a free port
    std::string photos; // a folder or s3://BUCKET/PREFIX; given, else db + ".photos"
    // The object store's, from a --config file only (the environment fills the rest).
    ObjectStoreSettings objectStore;
    std::string accessLog;       // empty: none
    std::string tlsCert, tlsKey; // both or neither
    bool demo = false;           // SQLite only
    bool insecureHttp = false;
    bool setPassword = false; // read a password, store it for setPasswordLogin, and stop
    std::string setPasswordLogin;
    // create-admin, export-structure, import-structure, backup, restore: a step on the
    // database, then stop.
    std::string command;
    std::string commandFile; // of export- and import-structure; backup's and restore's folder
    std::string adminConcession, adminSite, adminLogin; // --concession, --site, --login
    std::string backupDb; // backup on PostgreSQL: the backup role's address
    TrustedProxies trustedProxies;
    std::string publicRoot; // "scheme://host[:port]" of --public-url, or empty
    long idleSeconds = 8 * 3600;
    long threads = 0; // at least 128, and twice the machine's threads
    long perAddress = 16;
    long perSession = 4;
    long dbConnections = 0; // given, else 16 on PostgreSQL and `threads` on SQLite
    // --metrics-bind ADDRESS:PORT: /metrics on a listener of its own; empty host: none.
    std::string oldestControl; // --oldest-control: the oldest control answered, or empty
    std::string metricsHost;
    long metricsPort = 0;
    long auditDays = 0;      // audit rows older than that are purged; 0: kept forever
    long purgeSeconds = 300; // between two purges of expired sessions, keys and audit rows

    bool tls() const { return !tlsCert.empty(); }
};

struct ServerCommandLine {
    enum class Outcome {
        Run,     // options are set
        Help,    // text is the help, for the standard output; exit status 0
        Refused, // text is the French reason, for the error output; exit status 2
    };
    Outcome outcome = Outcome::Refused;
    ServerOptions options;
    // French, for the error output before anything else: a --config file others may read.
    std::vector<std::string> warnings;
    std::string text; // ends with a new line
};

// argv[0] is the program. Every --config FILE is first replaced by the options FILE holds
// (server_config.h).
ServerCommandLine parseServerCommandLine(int argc, char** argv);

// --version anywhere: the server then opens nothing, not even a configuration.
bool asksForVersion(int argc, char** argv);

std::string serverHelpText();

} // namespace zelvan
