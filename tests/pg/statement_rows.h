#pragma once
// A statement's rows as one text to compare: "a|b" lines, NULL as NULL. Whether the last step
// failed is left to the caller (Statement::failed()).

#include "db/database.h"

#include <QStringList>

inline QString rowsOf(zelvan::Statement& st) {
    QStringList rows;
    while (st.step()) {
        QStringList cells;
        for (int c = 0; c < st.columnCount(); ++c)
            cells << (st.isNull(c) ? QStringLiteral("NULL") : QString::fromStdString(st.raw(c)));
        rows << cells.join('|');
    }
    return rows.join('\n');
}
