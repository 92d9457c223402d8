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
    const QRegularExpression block(QStringLiteral("<!-- tested: %1 -->\\n```[^\\n]*\\n(.*?)```")
                                       .arg(QRegularExpression::escape(name)),
                                   QRegularExpression::DotMatchesEverythingOption);
    return block.match(text).captured(1);
}
