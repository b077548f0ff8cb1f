// The watch on an open document's file tells of every new version however
// it is written: in place, by a new file renamed over the old, after the
// file was removed and the removal told, and for a file that did not exist
// when the watch began. Each burst is told once it settles; every step waits
// for the count told so far before the next write.
#include "app/DocumentFileWatch.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

enum class Step { InPlace, ByRename, Remove };

bool WriteBy(Step step, const QString& path, const QByteArray& bytes)
{
    switch (step) {
    case Step::InPlace: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    case Step::ByRename: {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    case Step::Remove: return QFile::remove(path);
    }
    return false;
}

// Runs the event loop until told reaches count, or ten seconds pass.
bool RunUntilTold(const int& told, int count)
{
    QDeadlineTimer deadline(10000);
    while (told < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return told >= count;
}

struct WatchCase {
    const char* name;
    bool existsAtStart;
    std::vector<Step> steps;
};

TEST(DocumentFileWatchTest, EveryNewVersionIsToldHoweverItIsWritten)
{
    TestApp();
    const WatchCase cases[] = {
        {"in place", true, {Step::InPlace, Step::InPlace}},
        {"by rename", true, {Step::ByRename, Step::ByRename, Step::InPlace}},
        {"removed, then written", true, {Step::Remove, Step::InPlace, Step::InPlace}},
        {"removed, then renamed in", true, {Step::Remove, Step::ByRename, Step::ByRename}},
        {"absent at first", false, {Step::InPlace, Step::ByRename, Step::InPlace}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("watched.vlf"));
        if (c.existsAtStart) {
            ASSERT_TRUE(WriteBy(Step::InPlace, path, "Vellumor 4;\r"));
        }
        int told = 0;
        DocumentFileWatch watch([&] { ++told; });
        watch.Watch(path);
        int version = 0;
        for (Step step : c.steps) {
            const int before = told;
            ASSERT_TRUE(WriteBy(step, path, "Vellumor 4;\rExpr y=" + QByteArray::number(++version) + "*x;\r"));
            ASSERT_TRUE(RunUntilTold(told, before + 1)) << "step " << version;
        }
    }
}

}  // namespace
