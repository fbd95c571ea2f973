#include "RunProgram.h"

#include "RecordingMessageSink.h"
#include "TestProgramDir.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornex;
using vornex::test::ScopedRecordingSink;
using vornex::test::TestProgramDir;

TEST(RunProgram, SplitsParametersLikeACommandLine) {
    const struct {
        const char *line;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"  -a  -b ", {"-a", "-b"}},
        {"\"C:/Program Files/x\" y", {"C:/Program Files/x", "y"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitParameters(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(RunProgram, MissingFileIsReportedAndNothingStarts) {
    ScopedRecordingSink sink;
    EXPECT_FALSE(RunProgram(QStringLiteral("/nonexistent/option"), QStringLiteral("-x 1"),
                            QString(), false, true));
    EXPECT_FALSE(RunProgram(QStringLiteral("/nonexistent/option"), QStringLiteral("  "), QString(),
                            false, false));
    ASSERT_EQ(sink->shown.size(), 2);
    EXPECT_EQ(sink->shown[0].text,
              QStringLiteral("指定されたプログラムまたはファイルが見つかりません\n"
                             "\"/nonexistent/option\" \"-x 1\""));
    EXPECT_EQ(sink->shown[1].text,
              QStringLiteral("指定されたプログラムまたはファイルが見つかりません\n"
                             "\"/nonexistent/option\"   "));
}

TEST(RunProgram, WaitsForTheProgramInTheGivenFolderWithItsParameters) {
    TestProgramDir programDir;
    QTemporaryDir work;
    const QString script = work.filePath(QStringLiteral("write.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > \"$(pwd)/out.txt\"\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(RunProgram(script, QStringLiteral("a \"b c\""), work.path(), false, true));
    QFile out(work.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)); // waited: the file is there already
    EXPECT_EQ(out.readAll(), QByteArray("a|b c|"));

    // An empty folder means the program's own folder.
    ASSERT_TRUE(RunProgram(script, QString(), QString(), true, true));
    EXPECT_TRUE(QFile::exists(programDir.file(QStringLiteral("out.txt"))));
}
