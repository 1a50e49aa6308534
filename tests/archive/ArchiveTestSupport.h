#pragma once
// Entries for the archive tests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <ostream>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveEntry.h"

// Qt SQL wants an application object; one for the whole test program.
inline void EnsureCoreApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "archive_store_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

inline ArchiveEntry SampleEntry(const QString& location, const QDateTime& measuredAt,
                                double zxOhms) {
    ArchiveEntry e;
    e.source = EntrySource::LiveRun;
    e.measuredAt = measuredAt;
    e.pcTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    e.deviceNumber = QStringLiteral("DEV1");
    e.tester = QStringLiteral("Wang");
    e.location = location;
    e.testItem = 1;
    e.currentCode = 5;
    e.modeCode = 2;
    e.frequencyCode = 1;
    e.spacingCode = 1;
    e.distanceA = 20;
    e.distanceB = 20;
    e.zxOhms = zxOhms;
    e.rxOhms = zxOhms * 0.9;
    e.vxVolts = 1.5;
    e.ixAmperes = 2.96;
    e.phiDegrees = -12.345;
    e.f1Hz = 45;
    e.f2Hz = 55;
    return e;
}

inline QDateTime Day(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
}

// A result as a failed assertion shows it: its value's bytes or its failure's text.
template <typename T>
void PrintTo(const ArchiveResult<T>& result, std::ostream* os) {
    if (result) {
        *os << "ok";
    } else {
        *os << "failed: " << result.ErrorText().toStdString();
    }
}

// The archive at target; a failure fails the test (with its text) and gives none.
inline std::unique_ptr<CArchive> OpenArchive(const QString& target) {
    ArchiveResult<std::unique_ptr<CArchive>> opened = CArchive::Open(target);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << target.toStdString() << ": "
                      << opened.ErrorText().toStdString();
        return nullptr;
    }
    return std::move(*opened);
}

// The entries of a fetch; a failure fails the test and gives none.
inline std::vector<ArchiveEntry> Rows(ArchiveResult<std::vector<ArchiveEntry>> fetched) {
    if (!fetched) {
        ADD_FAILURE() << fetched.ErrorText().toStdString();
        return {};
    }
    return std::move(*fetched);
}

// Empties the archive at target, so that a test on the shared test server counts only what it
// adds (the server tests take the server one at a time: tests/support/TestServer.h).
inline void EmptyArchive(const QString& target) {
    std::unique_ptr<CArchive> archive = OpenArchive(target);
    if (!archive) {
        return;
    }
    std::vector<qint64> ids;
    for (const ArchiveEntry& e : Rows(archive->Fetch({}, {}, 0, 1000000000))) {
        ids.push_back(e.id);
    }
    EXPECT_TRUE(archive->Remove(ids));
}
