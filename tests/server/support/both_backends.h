#pragma once
// A server suite run on each backend in turn, one instance of the test class per backend
// (constructed with it): the same cases on SQLite and on PostgreSQL. The PostgreSQL run is
// skipped only when the postgresql package is not installed.

#include "pg_test_env.h"
#include "support/server_fixture.h"

// In initTestCase of a suite run on both: skips or fails a PostgreSQL run that cannot be.
#define ZELVAN_REQUIRE_BACKEND(backend)                                                            \
    do {                                                                                           \
        qInfo("backend: %s", backendName(backend));                                                \
        if ((backend) == Backend::Postgres)                                                        \
            ZELVAN_REQUIRE_POSTGRES();                                                             \
    } while (0)

// In initTestCase: the suite's server on its backend, with `arguments` of its own.
#define ZELVAN_START_SERVER(server, backend, arguments)                                            \
    do {                                                                                           \
        ZELVAN_REQUIRE_BACKEND(backend);                                                           \
        (server) = std::make_unique<ServerFixture>((arguments), QString(), (backend));             \
        QVERIFY2((server)->error().isEmpty(), qPrintable((server)->error()));                      \
    } while (0)

#define ZELVAN_BOTH_BACKENDS_MAIN(TestClass)                                                       \
    int main(int argc, char** argv) {                                                              \
        QCoreApplication app(argc, argv);                                                          \
        int failures = 0;                                                                          \
        for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {                             \
            TestClass test(backend);                                                               \
            failures += QTest::qExec(&test, argc, argv);                                           \
        }                                                                                          \
        PgCluster::release();                                                                      \
        return failures;                                                                           \
    }
