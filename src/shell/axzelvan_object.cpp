#include "shell/axzelvan_object.h"

#include "platform/com/com_server.h"
#include "platform/com/type_library.h"
#include "platform/io_error.h"
#include "shell/axzelvan.h"

#include <QFont>
#include <optional>

namespace zelvan {

namespace {

// Coercions as a dispatch call makes them: numbers and "True"/"False" for booleans, numeric
// texts for integers; anything else is a type mismatch.
std::optional<bool> toBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n != 0;
}

std::optional<int> toInt(const QVariant& v) {
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<QString> toText(const QVariant& v) {
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

// OLE colours are 0x00BBGGRR.
int toOleColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
QColor fromOleColor(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

const EnumDesc* enumOf(const QString& name) {
    for (const EnumDesc& e : AxZelvanTypeLibrary().enums)
        if (e.name == name)
            return &e;
    return nullptr;
}
bool inEnum(const QString& name, int value) {
    const EnumDesc* e = enumOf(name);
    if (!e)
        return false;
    for (const auto& [member, v] : e->values)
        if (v == value)
            return true;
    return false;
}

QVariant comBool(bool b) {
    return QVariant::fromValue<VARIANT_BOOL>(ToVariantBool(b));
}

} // namespace

AxZelvanObject::AxZelvanObject(QWidget* parent) : form_(new TAxZelvan(parent)) {
    form_->Initialize();
    ComServer::instance().objectCreated();
}

AxZelvanObject::~AxZelvanObject() {
    delete form_.data();
    ComServer::instance().objectDestroyed();
}

HRESULT AxZelvanObject::GetIDOfName(const QString& name, DISPID* id) const {
    if (!id)
        return hr::E_POINTER;
    const PropertyDesc* desc = FindProperty(name);
    if (!desc)
        return hr::DISP_E_UNKNOWNNAME;
    *id = desc->dispid;
    return hr::S_OK;
}

HRESULT AxZelvanObject::GetProperty(DISPID id, QVariant* value) {
    if (!value)
        return hr::E_POINTER;
    const PropertyDesc* desc = FindProperty(id);
    if (!desc || !desc->canGet)
        return hr::DISP_E_MEMBERNOTFOUND;
    if (!form_)
        return hr::E_UNEXPECTED;
    try {
        return get(*desc, value);
    } catch (const IoError&) {
        return hr::DISP_E_EXCEPTION;
    } catch (const std::exception&) {
        return hr::E_FAIL;
    }
}

HRESULT AxZelvanObject::PutProperty(DISPID id, const QVariant& value) {
    const PropertyDesc* desc = FindProperty(id);
    if (!desc || !desc->canPut)
        return hr::DISP_E_MEMBERNOTFOUND;
    if (!form_)
        return hr::E_UNEXPECTED;
    try {
        return put(*desc, value);
    } catch (const IoError&) {
        return hr::DISP_E_EXCEPTION;
    } catch (const std::exception&) {
        return hr::E_FAIL;
    }
}

HRESULT AxZelvanObject::PutPropertyRef(DISPID id, const QVariant& value) {
    const PropertyDesc* desc = FindProperty(id);
    if (!desc || !desc->canPutRef)
        return hr::DISP_E_MEMBERNOTFOUND;
    return PutProperty(id, value);
}

HRESULT AxZelvanObject::EventSinkChanged(IAxZelvanEvents* sink) {
    if (!form_)
        return hr::E_UNEXPECTED;
    form_->setEventSink(sink);
    return hr::S_OK;
}

QWidget* AxZelvanObject::Widget() {
    return form_;
}

HRESULT AxZelvanObject::get(const PropertyDesc& desc, QVariant* value) {
    TAxZelvan& f = *form_;
    if (desc.custom) {
        *value = f.customProperty(desc.dispid);
        return hr::S_OK;
    }
    const FormProperties& p = f.formProperties();
    switch (desc.dispid) {
    case 0xC9:
        *value = comBool(!f.isHidden());
        break;
    case 0xCA:
        *value = comBool(p.autoScroll);
        break;
    case 0xCB:
        *value = comBool(p.autoSize);
        break;
    case 0xCC:
        *value = p.borderStyle;
        break;
    case dispid::DISPID_CAPTION:
        *value = f.windowTitle();
        break;
    case dispid::DISPID_BACKCOLOR:
        *value = toOleColor(f.palette().color(QPalette::Window));
        break;
    case dispid::DISPID_FONT:
        *value = f.font();
        break;
    case 0xCD:
        *value = comBool(p.keyPreview);
        break;
    case 0xCE:
        *value = f.logicalDpiY();
        break;
    case 0xCF:
        *value = p.printScale;
        break;
    case 0xD0:
        *value = comBool(p.scaled);
        break;
    case 0xD1:
        *value = comBool(f.isActiveWindow());
        break;
    case 0xD2:
        *value = comBool(p.dropTarget);
        break;
    case 0xD3:
        *value = p.helpFile;
        break;
    case 0xD4:
        *value = comBool(p.screenSnap);
        break;
    case 0xD5:
        *value = p.snapBuffer;
        break;
    case 0xD6:
        *value = comBool(p.doubleBuffered);
        break;
    case 0xD7:
        *value = comBool(false);
        break; // AlignDisabled: alignment always applies
    case 0xD8:
        *value = 0;
        break; // VisibleDockClientCount: nothing docks here
    case dispid::DISPID_ENABLED:
        *value = comBool(f.isEnabled());
        break;
    default:
        return hr::DISP_E_MEMBERNOTFOUND;
    }
    return hr::S_OK;
}

HRESULT AxZelvanObject::put(const PropertyDesc& desc, const QVariant& value) {
    TAxZelvan& f = *form_;
    FormProperties& p = f.formProperties();
    switch (desc.kind) {
    case PropKind::Text: {
        const std::optional<QString> text = toText(value);
        if (!text)
            return hr::DISP_E_TYPEMISMATCH;
        if (desc.custom)
            f.setCustomProperty(desc.dispid, *text);
        else if (desc.dispid == dispid::DISPID_CAPTION)
            f.setWindowTitle(*text);
        else
            p.helpFile = *text;
        return hr::S_OK;
    }
    case PropKind::Bool: {
        const std::optional<bool> b = toBool(value);
        if (!b)
            return hr::DISP_E_TYPEMISMATCH;
        switch (desc.dispid) {
        case 0xC9:
            f.setVisible(*b);
            break;
        case 0xCA:
            p.autoScroll = *b;
            break;
        case 0xCB:
            p.autoSize = *b;
            break;
        case 0xCD:
            p.keyPreview = *b;
            break;
        case 0xD0:
            p.scaled = *b;
            break;
        case 0xD2:
            p.dropTarget = *b;
            break;
        case 0xD4:
            p.screenSnap = *b;
            break;
        case 0xD6:
            p.doubleBuffered = *b;
            break;
        case dispid::DISPID_ENABLED:
            f.setEnabled(*b);
            break;
        default:
            return hr::DISP_E_MEMBERNOTFOUND;
        }
        return hr::S_OK;
    }
    case PropKind::Int:
    case PropKind::Enum:
    case PropKind::Color: {
        const std::optional<int> n = toInt(value);
        if (!n)
            return hr::DISP_E_TYPEMISMATCH;
        switch (desc.dispid) {
        case 0xCC:
            if (!inEnum(QStringLiteral("TxActiveFormBorderStyle"), *n))
                return hr::E_INVALIDARG;
            p.borderStyle = *n;
            break;
        case 0xCF:
            if (!inEnum(QStringLiteral("TxPrintScale"), *n))
                return hr::E_INVALIDARG;
            p.printScale = *n;
            break;
        case 0xCE:
            break; // PixelsPerInch follows the screen
        case 0xD5:
            p.snapBuffer = *n;
            break;
        case dispid::DISPID_BACKCOLOR: {
            QPalette palette = f.palette();
            palette.setColor(QPalette::Window, fromOleColor(*n));
            f.setPalette(palette);
            f.setAutoFillBackground(true);
            break;
        }
        default:
            return hr::DISP_E_MEMBERNOTFOUND;
        }
        return hr::S_OK;
    }
    case PropKind::Font:
        if (value.typeId() != QMetaType::QFont)
            return hr::DISP_E_TYPEMISMATCH;
        f.setFont(value.value<QFont>());
        return hr::S_OK;
    }
    return hr::DISP_E_MEMBERNOTFOUND;
}

} // namespace zelvan
