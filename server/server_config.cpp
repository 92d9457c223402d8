#include "server_config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace zelvan {

namespace {

// Options without a value; every other option takes one.
constexpr std::array<std::string_view, 2> kSwitches{"demo", "insecure-http"};
// Options that make no sense in a service's file: they answer and stop, or read the terminal.
constexpr std::array<std::string_view, 4> kCommandLineOnly{"config", "help", "version",
                                                           "set-password"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

bool validName(const std::string& name) {
    if (name.empty() || name.front() < 'a' || name.front() > 'z')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// 1 yes, 0 no, -1 neither.
int switchValue(const std::string& value) {
    static constexpr std::array<std::string_view, 5> yes{"oui", "yes", "true", "on", "1"};
    static constexpr std::array<std::string_view, 5> no{"non", "no", "false", "off", "0"};
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (contains(yes, lower))
        return 1;
    if (contains(no, lower))
        return 0;
    return -1;
}

} // namespace

std::vector<char*> ConfigArguments::argv() {
    std::vector<char*> out;
    out.reserve(args.size() + 1);
    for (std::string& a : args)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> readConfigFile(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "Fichier de configuration illisible : " + file + " (" + std::strerror(errno) + ")";
        return {};
    }
    std::vector<std::string> args;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto fail = [&](const std::string& why) {
            error = file + ":" + std::to_string(number) + " : " + why;
            return std::vector<std::string>{};
        };
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#' || text.front() == ';')
            continue;
        const std::size_t eq = text.find('=');
        const std::string name = trim(std::string_view(text).substr(0, eq));
        const bool hasValue = eq != std::string::npos;
        const std::string value = hasValue ? trim(std::string_view(text).substr(eq + 1)) : "";
        // Only the line's first word is shown: the rest may be a database URL and its password.
        const std::string firstWord = text.substr(0, text.find_first_of(" \t=:"));
        if (!validName(name))
            return fail("ligne illisible « " + firstWord +
                        (firstWord.size() < text.size() ? " …" : "") +
                        " » (attendu : option = valeur, l'option "
                        "nommée sans ses tirets, comme db ou port)");
        if (contains(kCommandLineOnly, name))
            return fail("l'option " + name + " se donne sur la ligne de commande seulement");
        if (contains(kSwitches, name)) {
            const int on = hasValue ? switchValue(value) : 1;
            if (on < 0)
                return fail("l'option " + name + " vaut oui ou non, pas « " + value + " »");
            if (on)
                args.push_back("--" + name);
            continue;
        }
        if (value.empty())
            return fail("l'option " + name + " attend une valeur (" + name + " = ...)");
        args.push_back("--" + name);
        args.push_back(value);
    }
    if (in.bad()) {
        error = "Lecture impossible du fichier de configuration : " + file;
        return {};
    }
    return args;
}

ConfigArguments expandConfigArguments(int argc, char** argv) {
    ConfigArguments out;
    if (argc > 0)
        out.args.emplace_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        // The object store's endpoint and keys come from a file or the environment, never from
        // a command line; the option is named without its value, which may be a secret.
        if (std::strncmp(argv[i], "--s3-", 5) == 0) {
            const std::string name = std::string(argv[i]).substr(0, std::strcspn(argv[i], "="));
            out.error = "L'option " + name +
                        " ne se donne pas sur la ligne de commande, que tout utilisateur de la "
                        "machine peut lire : mettez-la dans le fichier de --config (" +
                        name.substr(2) +
                        " = ...) ou dans l'environnement (AWS_ENDPOINT_URL, AWS_REGION, "
                        "AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN)";
            out.args.clear();
            return out;
        }
        if (std::strcmp(argv[i], "--config") != 0) {
            out.args.emplace_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            out.error = "Valeur manquante après --config";
            out.args.clear();
            return out;
        }
        const std::string file = argv[++i];
        std::vector<std::string> fromFile = readConfigFile(file, out.error);
        if (!out.error.empty()) {
            out.args.clear();
            return out;
        }
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IROTH))
            out.warnings.push_back("Attention : " + file +
                                   " est lisible par tous les utilisateurs de la machine ; il "
                                   "peut contenir le mot de passe de la base (chmod o-r " +
                                   file + ").");
        out.args.insert(out.args.end(), fromFile.begin(), fromFile.end());
    }
    return out;
}

} // namespace zelvan
