// The process of an outside tool: it runs in a folder of its own, never in
// the folder the test runs in, and the folder goes with the process.

#include "ToolProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

QString Canonical(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

}  // namespace

TEST(ToolProcess, AToolWritesIntoAFolderOfItsOwnThatGoesWithTheProcess)
{
    const QString here = QDir::currentPath();
    QString folder;
    {
        TToolProcess tool;
        folder = tool.Folder();
        ASSERT_TRUE(QFileInfo(folder).isDir());
        EXPECT_NE(Canonical(folder), Canonical(here));
        tool.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pwd; echo made > tool-made.txt")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_EQ(Canonical(QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed()), Canonical(folder));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/tool-made.txt")));
        EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/tool-made.txt")));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Two processes at once do not share a folder.
TEST(ToolProcess, EveryProcessHasAFolderOfItsOwn)
{
    TToolProcess first;
    TToolProcess second;
    EXPECT_NE(Canonical(first.Folder()), Canonical(second.Folder()));
}

// Execute answers as QProcess::execute does: the exit code, -2 for a tool
// that cannot be started, -1 for one that crashed; and it too leaves nothing
// in the test's folder.
TEST(ToolProcess, ExecuteAnswersTheExitCodeAndRunsInAFolderOfItsOwn)
{
    EXPECT_EQ(TToolProcess::Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
    EXPECT_EQ(TToolProcess::Execute(QStringLiteral("pibo-no-such-tool")), -2);
    EXPECT_EQ(TToolProcess::Execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")}),
              -1);
    const QString here = QDir::currentPath();
    EXPECT_EQ(TToolProcess::Execute(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("test \"$(pwd -P)\" != \"$1\" && echo made > "
                                                                          "execute-made.txt"),
                                     QStringLiteral("sh"), Canonical(here)}),
              0);
    EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/execute-made.txt")));
}
