// libFuzzer target: the reply cursor and reply decoding over arbitrary bytes.
#include "formats/load_file_text.h"
#include "formats/txml.h"

#include <cstddef>
#include <cstdint>

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TXml cursor;
    cursor.Source = DecodeReply(bytes);
    XmlPosition(cursor, u"LogItems");
    while (XmlNext(cursor, u"LogItem")) {
        QString value;
        XmlChild(cursor, u"Text", value);
    }
    XmlPosition(cursor, u"tVO");
    QString value = QStringLiteral("kept");
    XmlChild(cursor, u"NVO", value);
    (void)ListField(cursor.Source, 2);

    // The one-pass child index answers as the plain search does, for every name it saw and a
    // few it did not.
    cursor.Current = cursor.Source;
    const XmlChildIndex index(cursor);
    for (const QStringView name : {u"NVO", u"a", u"", u"x>", u"<y"}) {
        const QStringView plain = XmlChildView(cursor, name);
        const QStringView indexed = index.view(name);
        if (plain.isNull() != indexed.isNull() || plain.data() != indexed.data() ||
            plain.size() != indexed.size())
            __builtin_trap();
    }
    return 0;
}
