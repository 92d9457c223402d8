#pragma once
// In initTestCase of a PostgreSQL suite: skipped only when the package is not installed.

#include "pg_cluster.h"

#include <QtTest>

#define ZELVAN_REQUIRE_POSTGRES()                                                                  \
    do {                                                                                           \
        if (!PgCluster::shared()) {                                                                \
            if (!PgCluster::installed())                                                           \
                QSKIP(qPrintable(PgCluster::why()));                                               \
            QFAIL(qPrintable(PgCluster::why()));                                                   \
        }                                                                                          \
    } while (0)

#define ZELVAN_PG_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv) {                                                              \
        QCoreApplication app(argc, argv);                                                          \
        int failures = 0;                                                                          \
        {                                                                                          \
            TestClass test;                                                                        \
            failures = QTest::qExec(&test, argc, argv);                                            \
        }                                                                                          \
        PgCluster::release();                                                                      \
        return failures;                                                                           \
    }
