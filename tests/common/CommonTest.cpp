#include "Common.h"
#include "Errors.h"
#include "IniFile.h"
#include "Sjis.h"

#include "RecordingMessageSink.h"
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace vornex;
using vornex::test::ScopedRecordingSink;
using vornex::test::TestProgramDir;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MessageBoxes, EachKindReachesTheSinkAndOnlyYesAnswersTrue) {
    ScopedRecordingSink sink;
    sink->answers = {true, false};
    EXPECT_EQ(ShowInfo(QStringLiteral("情報")), kButtonYes);
    EXPECT_EQ(ShowError(QStringLiteral("エラー")), kButtonYes);
    EXPECT_EQ(ShowWarning(QStringLiteral("警告")), kButtonYes);
    EXPECT_TRUE(AskYesNo(QStringLiteral("よろしいですか？")));
    EXPECT_FALSE(AskYesNo(QStringLiteral("よろしいですか？")));
    EXPECT_FALSE(AskYesNo(QStringLiteral("答えがなければいいえ")));
    ASSERT_EQ(sink->shown.size(), 6);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Information);
    EXPECT_EQ(sink->shown[1].kind, MessageKind::Error);
    EXPECT_EQ(sink->shown[2].kind, MessageKind::Warning);
    EXPECT_EQ(sink->shown[3].kind, MessageKind::Question);
    EXPECT_EQ(sink->shown[1].text, QStringLiteral("エラー"));
}

TEST(ActionLog, WritesStampedShiftJisLinesWithLineBreaksEscaped) {
    TestProgramDir dir;
    WriteActionLog(QStringLiteral("  得意先マスタ 起動  "));
    WriteActionLog(QStringLiteral("一行目\r\n二行目"));
    WriteActionLog(QStringLiteral("丸数字①と絵文字😀"));

    const QByteArray raw = readFile(dir.file(QStringLiteral("action.log")));
    const QStringList lines = fromSjis(raw).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    for (const QString &line : lines)
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines[0].mid(20), QStringLiteral("得意先マスタ 起動"));
    EXPECT_EQ(lines[1].mid(20), QStringLiteral("一行目\\r\\n二行目"));
    // Shift-JIS cannot hold the emoji: it is replaced, and the rest of the line survives.
    EXPECT_TRUE(lines[2].mid(20).startsWith(QStringLiteral("丸数字①と絵文字")));
    EXPECT_TRUE(raw.contains(toSjis(QStringLiteral("得意先マスタ"))));
}

// A leftover log is handed to the report under a name of its own; it goes only once it was
// sent, and a log nobody could send stays beside the executable.
TEST(ActionLog, StartKeepsALeftoverLogUntilTheReportSentIt) {
    TestProgramDir dir;
    QString reportedText, reportedPath;
    int calls = 0;
    bool sent = false;
    setErrorReportHandler([&](const QString &text, const QString &path) {
        ++calls;
        reportedText = text;
        reportedPath = path;
        EXPECT_TRUE(QFileInfo::exists(path)); // still there while the report reads it
        return sent;
    });
    const QString log = dir.file(QStringLiteral("action.log"));
    const auto keptLogs = [&dir] {
        return QDir(dir.path()).entryList({QStringLiteral("action-*.log")}, QDir::Files);
    };

    WriteActionLog(QStringLiteral("START")); // no leftover log: nothing to report
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(log));

    // Not sent (no mail settings, offline, the clerk said No): kept, and this run starts afresh.
    WriteActionLog(QStringLiteral("日報入力 起動"));
    WriteActionLog(QStringLiteral(" START ")); // trimmed, so still the control word
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reportedText.contains(QStringLiteral("日報入力 起動")));
    EXPECT_NE(reportedPath, log);
    EXPECT_EQ(keptLogs(), QStringList{QFileInfo(reportedPath).fileName()});
    EXPECT_TRUE(QFileInfo::exists(reportedPath));
    EXPECT_FALSE(QFileInfo::exists(log));

    // Sent: gone; the earlier unsent one stays.
    const QString unsent = reportedPath;
    QThread::sleep(1); // a kept log is named by the second it was kept
    sent = true;
    WriteActionLog(QStringLiteral("請求計算 起動"));
    WriteActionLog(QStringLiteral("START"));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(reportedText.contains(QStringLiteral("請求計算 起動")));
    EXPECT_FALSE(reportedText.contains(QStringLiteral("日報入力 起動")));
    EXPECT_FALSE(QFileInfo::exists(reportedPath));
    EXPECT_EQ(keptLogs(), QStringList{QFileInfo(unsent).fileName()});
    setErrorReportHandler(nullptr);
}

// Logs and settings may hold names, addresses and the failed statements' values: a file the
// program creates is its user's alone.
TEST(ActionLog, NewLogsAndSettingsFilesAreTheUsersAlone) {
    TestProgramDir dir;
    WriteActionLog(QStringLiteral("メニュー"));
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("Path"), QStringLiteral("x.fdb"));
    for (const QString &name : {QStringLiteral("action.log"), QStringLiteral("vornex.ini")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.file(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
    }
    WriteActionLog(QStringLiteral("END"));
}

TEST(ActionLog, EndDeletesTheLogAndAnUnwritableLogRaises) {
    TestProgramDir dir;
    WriteActionLog(QStringLiteral("メニュー"));
    WriteActionLog(QStringLiteral("END"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("action.log"))));

    // A folder where the log should be: the open fails and the caller hears of it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("action.log")));
    EXPECT_THROW(WriteActionLog(QStringLiteral("書けない")), VornexError);
}

TEST(VersionInfo, FieldsComeFromTheBuildAndOutOfRangeIsEmpty) {
    EXPECT_EQ(GetVersionInfoText(9), QStringLiteral("Vornex"));
    EXPECT_EQ(GetVersionInfoText(4), QStringLiteral("vornex"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(GetVersionInfoText(3))
                    .hasMatch());
    EXPECT_EQ(GetLegalNotice(), GetVersionInfoText(5));
    EXPECT_TRUE(GetLegalNotice().startsWith(QStringLiteral("Copyright")));
    EXPECT_EQ(GetVersionInfoText(0), QString());
    EXPECT_EQ(GetVersionInfoText(-1), QString());
    EXPECT_EQ(GetVersionInfoText(12), QString());
}

TEST(UserAndComputerNames, EnvironmentFirstThenTheSystem) {
    const QByteArray oldUser = qgetenv("USERNAME"), oldHost = qgetenv("COMPUTERNAME");
    qputenv("USERNAME", "suzuki");
    qputenv("COMPUTERNAME", "JIMU-PC1");
    EXPECT_EQ(GetUserNameEnv(), QStringLiteral("suzuki"));
    EXPECT_EQ(GetComputerNameEnv(), QStringLiteral("JIMU-PC1"));
    qunsetenv("USERNAME");
    qunsetenv("COMPUTERNAME");
    EXPECT_FALSE(GetUserNameEnv().isEmpty());
    EXPECT_FALSE(GetComputerNameEnv().isEmpty());
    if (!oldUser.isNull())
        qputenv("USERNAME", oldUser);
    if (!oldHost.isNull())
        qputenv("COMPUTERNAME", oldHost);
}

TEST(Dates, YmdToDate) {
    const struct {
        const char *text;
        QDate expected;
    } cases[] = {
        {"20240229", QDate(2024, 2, 29)},  {"20230229", QDate(1899, 12, 30)}, // no such day
        {"2024", QDate(2024, 12, 30)}, // month and day missing
        {"202403", QDate(2024, 3, 30)},    {"20241301", QDate(1899, 12, 30)}, // month 13
        {"", QDate(1899, 12, 30)},         {"abcd0101", QDate(1899, 1, 1)},   // year not a number
        {"2024xx15", QDate(2024, 12, 15)},                                    // month not a number
        {"00000101", QDate(1899, 12, 30)},                                    // year 0 is no date
        {"20261215", QDate(2026, 12, 15)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YmdToDate(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Dates, DateToYmdRoundTripsAndInvalidIsEmpty) {
    EXPECT_EQ(DateToYmd(QDate(2024, 2, 29)), QStringLiteral("20240229"));
    EXPECT_EQ(DateToYmd(QDate(812, 3, 4)), QStringLiteral("08120304"));
    EXPECT_EQ(DateToYmd(QDate()), QString());
    for (QDate d(2023, 12, 25); d <= QDate(2024, 3, 5); d = d.addDays(1))
        EXPECT_EQ(YmdToDate(DateToYmd(d)), d);
}

TEST(Numbers, RoundToIntHalvesAwayFromZero) {
    const struct {
        double x;
        std::int64_t expected;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.5, 1},
        {-0.5, -1},
        {2.4999, 2},
        {1.5, 2},
        {0.0, 0},
        {-0.0, 0},
        {1e15, static_cast<std::int64_t>(1e15)},
        {-123456.5, -123457},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {HUGE_VAL, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
}
