#pragma once
// The command blocks of docs/deployment.md that the suites run as written: each follows a line
// "<!-- tested: NAME -->". Header only: the install and the server suites read it.

#include <QFile>
#include <QRegularExpression>
#include <QString>

// The text of the block named `name` (without its fences), empty when the guide has none.
inline QString guideBlock(const QString& guide, const QString& name) {
    QFile f(guide);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // A block in a list item is indented: its lines lose the fence's indentation.
    const QRegularExpression block(
        QStringLiteral("<!-- tested: %1 -->\\n( *)```[^\\n]*\\n(.*?)\\1```")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(text);
    if (!m.hasMatch())
        return {};
    QString out;
    for (const QString& line : m.captured(2).split(u'\n'))
        out += (line.startsWith(m.captured(1)) ? line.mid(m.captured(1).size()) : line) + u'\n';
    out.chop(1); // the split's last, empty line
    return out;
}
