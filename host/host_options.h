#pragma once
// The command line of zelvan-host, and the property writes it asks for.

#include "page_scanner.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelvan {

struct HostOptions {
    enum class Mode { Run, Register, Unregister, Help, Version };
    Mode mode = Mode::Run;
    QString page;                  // Run: the HTML page, a file or an http(s) address
    QString login;                 // --login: the identifier for a server's sign-in; empty: ask
    QString library;               // Register, Unregister
    std::vector<PageParam> params; // --param Name=Value, in command-line order
    bool events = false;
    QString screenshot; // empty: none
    QString dump;       // empty: none
};

struct ParsedOptions {
    std::optional<HostOptions> options;
    QString error; // French, set when options is empty
};

// arguments without the program name.
ParsedOptions ParseHostOptions(const QStringList& arguments);

// "Name=Value" (the value may hold '=' and may be empty); nullopt without '=' or without name.
std::optional<PageParam> ParseParamArgument(const QString& argument);

// What the host writes, in order: the page's <param> values in document order, as a browser
// does, then the command line's. A name given twice is written twice.
std::vector<PageParam> PropertyWrites(const std::vector<PageParam>& pageParams,
                                      const std::vector<PageParam>& commandLine);

QString HostHelpText();

} // namespace zelvan
