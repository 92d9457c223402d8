#include "platform/com/type_library.h"

namespace zelvan {

static Guid guid(const char16_t* text) {
    return *Guid::parse(QStringView(text));
}

const TypeLibraryDesc& AxZelvanTypeLibrary() {
    static const TypeLibraryDesc lib = [] {
        TypeLibraryDesc t;
        t.name = QStringLiteral("AxZelvanProj");
        t.libid = guid(u"{8AD7BD90-568E-43DF-A565-A256546F67B7}");
        t.help = QStringLiteral("AxZelvanProj (bibliothèque)");
        t.interfaceName = QStringLiteral("IAxZelvan");
        t.iid = guid(u"{5E36D97D-D937-4FA5-81DD-E6EAB3350DC4}");
        t.interfaceHelp = QStringLiteral("Interface dispatch pour AxZelvan Contrôle");
        t.eventsName = QStringLiteral("IAxZelvanEvents");
        t.eventsIid = guid(u"{7F900D26-7890-4AA4-BDEB-31021CECC9A3}");
        t.eventsHelp = QStringLiteral("Interface d'événements pour AxZelvan.Contrôle");
        t.coclassName = QStringLiteral("AxZelvan");
        t.clsid = guid(u"{4ADC1BBE-7262-4844-95C1-2440CC928A87}");
        t.coclassHelp = QStringLiteral("AxZelvan Contrôle");
        t.enums = {
            {QStringLiteral("TxActiveFormBorderStyle"),
             {{QStringLiteral("afbNone"), 0},
              {QStringLiteral("afbSingle"), 1},
              {QStringLiteral("afbSunken"), 2},
              {QStringLiteral("afbRaised"), 3}}},
            {QStringLiteral("TxPrintScale"),
             {{QStringLiteral("poNone"), 0},
              {QStringLiteral("poProportional"), 1},
              {QStringLiteral("poPrintToFit"), 2}}},
            {QStringLiteral("TxMouseButton"),
             {{QStringLiteral("mbLeft"), 0},
              {QStringLiteral("mbRight"), 1},
              {QStringLiteral("mbMiddle"), 2}}},
        };
        using K = PropKind;
        auto standard = [&](const char16_t* name, DISPID id, K kind, bool put = true) {
            PropertyDesc p{QString::fromUtf16(name), id, kind};
            p.canPut = put;
            p.canPutRef = kind == K::Font;
            t.properties.push_back(p);
        };
        standard(u"Visible", 0xC9, K::Bool);
        standard(u"AutoScroll", 0xCA, K::Bool);
        standard(u"AutoSize", 0xCB, K::Bool);
        standard(u"AxBorderStyle", 0xCC, K::Enum);
        standard(u"Caption", dispid::DISPID_CAPTION, K::Text);
        standard(u"Color", dispid::DISPID_BACKCOLOR, K::Color);
        standard(u"Font", dispid::DISPID_FONT, K::Font);
        standard(u"KeyPreview", 0xCD, K::Bool);
        standard(u"PixelsPerInch", 0xCE, K::Int);
        standard(u"PrintScale", 0xCF, K::Enum);
        standard(u"Scaled", 0xD0, K::Bool);
        standard(u"Active", 0xD1, K::Bool, false);
        standard(u"DropTarget", 0xD2, K::Bool);
        standard(u"HelpFile", 0xD3, K::Text);
        standard(u"ScreenSnap", 0xD4, K::Bool);
        standard(u"SnapBuffer", 0xD5, K::Int);
        standard(u"DoubleBuffered", 0xD6, K::Bool);
        standard(u"AlignDisabled", 0xD7, K::Bool, false);
        standard(u"VisibleDockClientCount", 0xD8, K::Int, false);
        standard(u"Enabled", dispid::DISPID_ENABLED, K::Bool);
        auto custom = [&](const char16_t* name, DISPID id, const char16_t* word) {
            PropertyDesc p{QString::fromUtf16(name), id, K::Text};
            p.custom = true;
            p.logWord = QString::fromUtf16(word);
            t.properties.push_back(p);
        };
        custom(u"HttpRoot", AxDispid::HttpRoot, u"httproot");
        custom(u"BaseHRef", AxDispid::BaseHRef, u"basehref");
        custom(u"idTVO", AxDispid::idTVO, u"idtvo");
        custom(u"OCXName", AxDispid::OCXName, u"ocxname");
        custom(u"OCXVersion", AxDispid::OCXVersion, u"ocxversion");
        custom(u"URLImages", AxDispid::URLImages, u"urlimages");
        custom(u"idUser", AxDispid::idUser, u"iduser");
        custom(u"UserConcession", AxDispid::UserConcession, u"userconcession");
        custom(u"UserSite", AxDispid::UserSite, u"usersite");
        custom(u"WhereClause", AxDispid::WhereClause, u"whereclause");
        custom(u"OrderClause", AxDispid::OrderClause, u"orderclause");
        custom(u"vFromHtml", AxDispid::vFromHtml, u"vfromhtml");
        custom(u"idClient", AxDispid::idClient, u"idClient");
        t.events = {
            {QStringLiteral("OnActivate"), 0xC9}, {QStringLiteral("OnClick"), 0xCA},
            {QStringLiteral("OnCreate"), 0xCB},   {QStringLiteral("OnDblClick"), 0xCC},
            {QStringLiteral("OnDestroy"), 0xCD},  {QStringLiteral("OnDeactivate"), 0xCE},
            {QStringLiteral("OnKeyPress"), 0xCF}, {QStringLiteral("OnPaint"), 0xD0},
        };
        return t;
    }();
    return lib;
}

const PropertyDesc* FindProperty(DISPID id) {
    for (const PropertyDesc& p : AxZelvanTypeLibrary().properties)
        if (p.dispid == id)
            return &p;
    return nullptr;
}

const PropertyDesc* FindProperty(QStringView name) {
    for (const PropertyDesc& p : AxZelvanTypeLibrary().properties)
        if (name.compare(p.name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

} // namespace zelvan
