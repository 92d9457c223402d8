#include "host_options.h"

namespace zelvan {

std::optional<PageParam> ParseParamArgument(const QString& argument) {
    const qsizetype eq = argument.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    return PageParam{argument.left(eq).trimmed(), argument.mid(eq + 1)};
}

ParsedOptions ParseHostOptions(const QStringList& arguments) {
    HostOptions o;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        QString inlineValue;
        bool hasInline = false;
        if (arg.startsWith(u"--")) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                inlineValue = arg.mid(eq + 1);
                arg = arg.left(eq);
                hasInline = true;
            }
        }
        // The value of an option: after '=' or the next argument.
        auto value = [&](QString* out) {
            if (hasInline) {
                *out = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        const auto missing = [&] {
            return ParsedOptions{std::nullopt,
                                 QStringLiteral("l'option %1 attend une valeur").arg(arg)};
        };
        if (arg == u"-h" || arg == u"--help") {
            o.mode = HostOptions::Mode::Help;
            return {o, {}};
        } else if (arg == u"--version") {
            o.mode = HostOptions::Mode::Version;
            return {o, {}};
        } else if (arg == u"--events") {
            o.events = true;
        } else if (arg == u"--param") {
            QString v;
            if (!value(&v))
                return missing();
            const std::optional<PageParam> p = ParseParamArgument(v);
            if (!p)
                return {std::nullopt,
                        QStringLiteral("--param attend Nom=Valeur, reçu « %1 »").arg(v)};
            o.params.push_back(*p);
        } else if (arg == u"--screenshot") {
            if (!value(&o.screenshot) || o.screenshot.isEmpty())
                return missing();
        } else if (arg == u"--dump") {
            if (!value(&o.dump) || o.dump.isEmpty())
                return missing();
        } else if (arg == u"--login") {
            if (!value(&o.login) || o.login.isEmpty())
                return missing();
        } else if (arg == u"--password") {
            // A command line is readable by every user of the machine.
            return {std::nullopt,
                    QStringLiteral("pas de mot de passe sur la ligne de commande : donnez-le dans "
                                   "la variable d'environnement ZELVAN_PASSWORD, ou dans la "
                                   "fenêtre de connexion")};
        } else if (arg == u"--register" || arg == u"--unregister") {
            if (o.mode != HostOptions::Mode::Run)
                return {std::nullopt, QStringLiteral("--register et --unregister s'excluent")};
            if (!value(&o.library) || o.library.isEmpty())
                return missing();
            o.mode =
                arg == u"--register" ? HostOptions::Mode::Register : HostOptions::Mode::Unregister;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return {std::nullopt, QStringLiteral("option inconnue : %1").arg(arg)};
        } else {
            positional << arg;
        }
    }
    if (o.mode == HostOptions::Mode::Run) {
        if (positional.size() != 1)
            return {std::nullopt, positional.isEmpty()
                                      ? QStringLiteral("page HTML ou adresse manquante")
                                      : QStringLiteral("une seule page est attendue")};
        o.page = positional.front();
    } else if (!positional.isEmpty() || !o.params.empty() || !o.screenshot.isEmpty() ||
               !o.dump.isEmpty() || o.events || !o.login.isEmpty()) {
        return {
            std::nullopt,
            QStringLiteral("--register et --unregister s'emploient seuls, avec la bibliothèque")};
    }
    return {o, {}};
}

std::vector<PageParam> PropertyWrites(const std::vector<PageParam>& pageParams,
                                      const std::vector<PageParam>& commandLine) {
    std::vector<PageParam> writes = pageParams;
    writes.insert(writes.end(), commandLine.begin(), commandLine.end());
    return writes;
}

QString HostHelpText() {
    return QStringLiteral(
        "Usage : zelvan-host PAGE [--login IDENTIFIANT] [--param Nom=Valeur ...] [--events]\n"
        "                   [--screenshot FICHIER.png] [--dump FICHIER.json]\n"
        "        zelvan-host --register BIBLIOTHEQUE | --unregister BIBLIOTHEQUE\n"
        "\n"
        "Joue la page web du contrôle Zelvan : lit PAGE, y trouve l'élément <object>\n"
        "dont le classid est celui du contrôle AxZelvan\n"
        "(clsid:4ADC1BBE-7262-4844-95C1-2440CC928A87), cherche la bibliothèque du contrôle\n"
        "dans le registre des classes, la charge, crée le contrôle dans une fenêtre par sa\n"
        "fabrique de classe, y branche un récepteur d'événements, puis écrit comme propriétés\n"
        "les valeurs des <param> de l'objet dans l'ordre du document, comme un navigateur,\n"
        "et enfin celles des --param dans l'ordre de la ligne de commande.\n"
        "\n"
        "PAGE est un fichier HTML, ou l'adresse http:// ou https:// d'un serveur\n"
        "(http://127.0.0.1:8080/ pour zelvan-server). Quand la page du serveur n'a pas\n"
        "l'objet du contrôle mais un formulaire de connexion, zelvan-host s'y connecte :\n"
        "identifiant de --login, mot de passe de la variable d'environnement\n"
        "ZELVAN_PASSWORD ; ce qui manque est demandé dans une fenêtre de connexion, qui\n"
        "revient avec le message du serveur quand il refuse. Avec les deux donnés, un refus\n"
        "termine zelvan-host (code 3, message du serveur sur la sortie d'erreur). La page\n"
        "rendue par la connexion porte la session ; elle est fermée quand zelvan-host se\n"
        "termine. Le mot de passe ne passe jamais par la ligne de commande, ne part que par\n"
        "POST vers le serveur de la page, et seulement en https:// hors de cette machine ;\n"
        "ZELVAN_PASSWORD est retirée de l'environnement avant le chargement du contrôle.\n"
        "\n"
        "Options :\n"
        "  --login IDENTIFIANT    identifiant de connexion au serveur de la page\n"
        "  --param Nom=Valeur     écrit en plus la propriété Nom (répétable ; une propriété\n"
        "                         déjà écrite par la page l'est une seconde fois)\n"
        "  --events               affiche sur la sortie standard chaque événement reçu du\n"
        "                         contrôle : son nom, et pour OnKeyPress le code de la touche\n"
        "  --screenshot FICHIER   dès que la première fiche est affichée (l'écran d'accueil\n"
        "                         PanelSplash caché), que le démarrage a échoué, ou au bout de\n"
        "                         20 secondes, enregistre une image PNG de la fenêtre et quitte :\n"
        "                         0 si le texte de résultat (LbDebugInfo0) est vide, 1 sinon,\n"
        "                         avec ce texte sur la sortie d'erreur\n"
        "  --dump FICHIER         écrit l'état du contrôle en JSON après le démarrage, puis à\n"
        "                         chaque signal SIGUSR1 (kill -USR1 PID) : widgets (name, class,\n"
        "                         tab, text, items, rows des grilles et listes, currentIndex,\n"
        "                         enabled, visible, geometry),\n"
        "                         tabs (name, caption, visible, active), outcome (le texte de\n"
        "                         résultat) et pending (les instructions SQL en attente)\n"
        "  --register BIB         charge la bibliothèque BIB et appelle son DllRegisterServer\n"
        "                         (inscrit le contrôle dans le registre des classes)\n"
        "  --unregister BIB       charge BIB et appelle son DllUnregisterServer\n"
        "  -h, --help             affiche cette aide\n"
        "  --version              affiche le nom et la version de zelvan-host\n"
        "\n"
        "Environnement :\n"
        "  ZELVAN_PASSWORD        mot de passe de connexion au serveur de la page\n"
        "  TEMP (sinon TMPDIR, sinon /tmp)\n"
        "                         dossier des réponses du serveur (Xml*.xml) et des réglages\n"
        "                         du contrôle, TAxZelvan.ini\n"
        "  Windir, WINDIR         le journal du contrôle va dans $Windir/TEMP/TAXZelvan.log\n"
        "  XDG_STATE_HOME         dossier du journal du contrôle (TAXZelvan.log) et des\n"
        "                         modifications en attente (journal.db) ; par défaut\n"
        "                         ~/.local/state/zelvan\n"
        "  http_proxy, https_proxy, no_proxy (ou en majuscules)\n"
        "                         proxy de la page et de la connexion ; le contrôle prend\n"
        "                         http_proxy quand TAxZelvan.ini ne nomme pas de ProxyServer\n"
        "  ZELVAN_FTP_PASSWORD    mot de passe du serveur FTP des photos\n"
        "  BROWSER                navigateur des adresses que le contrôle ouvre\n"
        "\n"
        "Réglages du contrôle, $TEMP/TAxZelvan.ini, section [Options] : CaFile (autorité de\n"
        "certification de la concession, PEM : la page, la connexion et le contrôle s'y fient\n"
        "en plus des autorités du système), ProxyServer (hôte:port), RequestTimeoutSeconds,\n"
        "FtpPublicHost, FtpPublicUser, FtpInternalHost, FtpInternalUser, PathImages.\n"
        "\n"
        "Le titre de la fenêtre nomme la fiche affichée (véhicule idTVO ou client idClient).\n"
        "\n"
        "Registre des classes : $ZELVAN_REGISTRY, sinon $XDG_CONFIG_HOME/zelvan/registry.ini\n"
        "(par défaut ~/.config/zelvan/registry.ini). Quand le contrôle n'y est pas inscrit,\n"
        "ou que la bibliothèque inscrite n'existe plus, zelvan-host prend celle qui est\n"
        "installée avec lui (lib/zelvan/libaxzelvan.so à côté de son dossier bin).\n"
        "\n"
        "Codes de sortie : 0 succès ; 1 le contrôle a signalé une erreur (texte de résultat\n"
        "non vide avec --screenshot) ou l'inscription a échoué ; 2 ligne de commande invalide,\n"
        "page illisible ou injoignable, ou sans l'objet du contrôle, classe non enregistrée,\n"
        "bibliothèque impossible à charger ou point d'entrée absent ; 3 connexion au serveur\n"
        "refusée ou abandonnée.\n");
}

} // namespace zelvan
