#pragma once
// Where zelvan-host gets its page: a file, or a server's address. A server that answers with
// a sign-in form instead of the control's page gets the user's credentials posted to that
// form, and its reply is the page.

#include <QString>
#include <QUrl>
#include <optional>

namespace zelvan {

struct Credentials {
    QString login;
    QString password;
};

struct SignInAsk {
    QString server;           // host[:port] the credentials go to
    QString login;            // shown filled in
    QString message;          // the server's refusal of the last attempt; empty the first time
    bool needPassword = true; // false: only the identifier is missing (ZELVAN_PASSWORD given)
};

// Asks the user, typically in a dialog.
class CredentialPrompt {
public:
    virtual ~CredentialPrompt() = default;
    // nullopt: the user gave up.
    virtual std::optional<Credentials> ask(const SignInAsk& ask) = 0;
};

struct SignInSettings {
    QString login;                      // --login; empty: ask
    QString password;                   // ZELVAN_PASSWORD; empty: ask
    CredentialPrompt* prompt = nullptr; // null: there is nobody to ask
};

struct LoadedPage {
    enum class Outcome { Loaded, Unreadable, Refused };
    Outcome outcome = Outcome::Unreadable;
    QString html;
    QUrl url;              // the address that answered with the page; empty for a file
    bool signedIn = false; // the page came back from a sign-in: it carries a session
    QString error;         // French, set unless Loaded
};

// http:// or https:// (any letter case).
bool IsPageUrl(const QString& page);

// Reads the file, or fetches the address and signs in when the server asks. With both
// credentials in settings nobody is asked, and a refusal ends the load (Refused, with the
// server's message); otherwise the prompt is asked, again after each refusal, until the user
// gives up (Refused). The password goes only by POST, only to the origin of the page that
// holds the form, and only over HTTPS unless that origin is this machine.
LoadedPage LoadPage(const QString& page, const SignInSettings& settings);

// Ends the session a signed-in page carries (POST to its BaseHRef's "signout"), when that
// BaseHRef is on the page's own server. Failures are ignored: the session then expires.
void SignOut(const QUrl& pageUrl, const QString& baseHRef);

} // namespace zelvan
