#pragma once
// The control's type library as data: identifiers, help strings, enumerations, the dispatch
// interface's properties and the event interface.

#include "platform/com/com_types.h"

#include <QString>
#include <vector>

namespace zelvan {

// DISPIDs of the thirteen configuration properties.
namespace AxDispid {
inline constexpr DISPID HttpRoot = 0xD9;
inline constexpr DISPID BaseHRef = 0xDA;
inline constexpr DISPID idTVO = 0xDB;
inline constexpr DISPID OCXName = 0xDC;
inline constexpr DISPID OCXVersion = 0xDD;
inline constexpr DISPID URLImages = 0xDE;
inline constexpr DISPID idUser = 0xDF;
inline constexpr DISPID UserConcession = 0xE0;
inline constexpr DISPID UserSite = 0xE1;
inline constexpr DISPID WhereClause = 0xE2;
inline constexpr DISPID OrderClause = 0xE3;
inline constexpr DISPID vFromHtml = 0xE4;
inline constexpr DISPID idClient = 0xE6;
} // namespace AxDispid

struct EnumDesc {
    QString name;
    std::vector<std::pair<QString, int>> values;
};

enum class PropKind { Text, Bool, Int, Color, Font, Enum };

struct PropertyDesc {
    QString name;
    DISPID dispid;
    PropKind kind;
    bool canGet = true;
    bool canPut = true;
    bool canPutRef = false; // Font only
    bool custom = false;    // one of the thirteen configuration properties
    QString logWord;        // logged on each write of a custom property ("httproot" ...)
};

struct EventDesc {
    QString name;
    DISPID dispid;
};

struct TypeLibraryDesc {
    QString name; // AxZelvanProj
    int major = 1, minor = 0;
    Guid libid;
    QString help;
    QString interfaceName; // IAxZelvan
    Guid iid;
    QString interfaceHelp;
    QString eventsName; // IAxZelvanEvents
    Guid eventsIid;
    QString eventsHelp;
    QString coclassName; // AxZelvan
    Guid clsid;
    QString coclassHelp;
    std::vector<EnumDesc> enums;
    std::vector<PropertyDesc> properties; // standard form properties, then the custom ones
    std::vector<EventDesc> events;
    std::uint32_t miscStatus = 0x12000;
    QString threadingModel = QStringLiteral("Apartment");
};

const TypeLibraryDesc& AxZelvanTypeLibrary();

// The property of that DISPID, or of that name (case-insensitive, as dispatch names are);
// nullptr when there is none.
const PropertyDesc* FindProperty(DISPID id);
const PropertyDesc* FindProperty(QStringView name);

} // namespace zelvan
