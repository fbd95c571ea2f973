// The dated upgrades at start, on a database of the layout before them (the fixture of
// tests/schema/old_layout), on a complete database, and with a script that fails.
#include "DatedUpgrades.h"

#include "Backup.h"
#include "BackupFixture.h"
#include "DataModule.h"
#include "RecordingMessageSink.h"

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::test;

namespace {

const QString kFirst = QStringLiteral("Ver2_23_02_20.sql");
const QString kSecond = QStringLiteral("Ver2_23_03_07.sql");
const QString kFirstBackup = QStringLiteral("適用前BK(Ver2_23_02_20.sql).fbk");
const QString kSecondBackup = QStringLiteral("適用前BK(Ver2_23_03_07.sql).fbk");

// Puts both dated scripts of the source tree beside the program's other scripts.
void copyDatedScripts(const Program &p) {
    for (const QString &script : {kFirst, kSecond}) {
        const QString target = p.file(QStringLiteral("schema/") + script);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QDir(sourceSchemaDir()).filePath(script), target));
    }
}

// The lines the upgrades log: what was found applied, which backups were made.
QStringList upgradeLog(const Program &p) {
    QStringList lines;
    for (const QString &line : actionLogTexts(p.path())) {
        if (line.startsWith(QStringLiteral("DBバージョンアップ")) ||
            line.startsWith(QStringLiteral("バックアップ")))
            lines << line;
    }
    return lines;
}

// The columns the upgrades add, as "table.column" where present.
QStringList addedColumns(db::Connection &c) {
    const TableColumns columns = tableColumns(c);
    QStringList present;
    for (const auto &[table, column] :
         {std::pair{"T10", "T10_KOUSOKU"}, std::pair{"T10B", "T10_KOUSOKU"},
          std::pair{"T11", "T11_KOUSOKU"}, std::pair{"T11B", "T11_KOUSOKU"},
          std::pair{"T20", "T20_LINE"}}) {
        if (columns.value(QString::fromLatin1(table)).contains(QString::fromLatin1(column)))
            present << QStringLiteral("%1.%2").arg(QLatin1String(table), QLatin1String(column));
    }
    return present;
}

const QStringList kAllAdded = {"T10.T10_KOUSOKU", "T10B.T10_KOUSOKU", "T11.T11_KOUSOKU",
                               "T11B.T11_KOUSOKU", "T20.T20_LINE"};

} // namespace

TEST(DatedUpgrades, OlderLayoutIsUpgradedAfterABackupAndTheNextStartOnlyLogs) {
    Program p(oldLayoutDatabase());
    copyDatedScripts(p);
    p.start();
    const TableColumns oldColumns = tableColumns(p->FDConnection1);
    const QMap<QString, QStringList> before = tableRows(p->FDConnection1, oldColumns);
    ASSERT_EQ(addedColumns(p->FDConnection1), QStringList{"T11.T11_KOUSOKU"});
    ScopedRecordingSink sink;

    ApplyDatedUpgrades(p.dm());

    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(addedColumns(p->FDConnection1), kAllAdded);
    EXPECT_EQ(tableRows(p->FDConnection1, oldColumns), before);
    const QString firstBackup = p.besideDatabase(kFirstBackup);
    const QString secondBackup = p.besideDatabase(kSecondBackup);
    EXPECT_EQ(upgradeLog(p), (QStringList{QStringLiteral("バックアップ作成:") + firstBackup,
                                          QStringLiteral("バックアップ作成:") + secondBackup}));

    // Each backup holds the database as it was before its own script.
    const struct {
        QString backup;
        QStringList added;
    } backups[] = {
        {firstBackup, {"T11.T11_KOUSOKU"}},
        {secondBackup,
         {"T10.T10_KOUSOKU", "T10B.T10_KOUSOKU", "T11.T11_KOUSOKU", "T11B.T11_KOUSOKU"}}};
    for (const auto &b : backups) {
        SCOPED_TRACE(b.backup.toStdString());
        const QString restored = p.file(QStringLiteral("restored.fdb"));
        QFile::remove(restored);
        db::ConnectionSettings settings;
        settings.database = restored;
        nrestoreDatabase(settings, b.backup);
        db::Connection c;
        c.open(settings);
        EXPECT_EQ(addedColumns(c), b.added);
    }

    // The next start: both found applied, no backup made.
    ASSERT_TRUE(QFile::remove(firstBackup));
    ASSERT_TRUE(QFile::remove(secondBackup));
    QFile::remove(p.file(QStringLiteral("action.log")));
    p.start();
    ApplyDatedUpgrades(p.dm());
    EXPECT_EQ(upgradeLog(p), (QStringList{QStringLiteral("DBバージョンアップ済:") + kFirst,
                                          QStringLiteral("DBバージョンアップ済:") + kSecond}));
    EXPECT_FALSE(QFile::exists(firstBackup));
    EXPECT_FALSE(QFile::exists(secondBackup));
    EXPECT_TRUE(sink->shown.isEmpty());
}

// A script that fails after its own changes: they are all rolled back, the clerk reads the
// database's error, the other upgrade still runs, and the next start tries again.
TEST(DatedUpgrades, AFailingScriptLeavesTheSchemaUnchangedAndShowsTheDatabasesError) {
    const struct {
        const QString *failing;
        QStringList addedAfter;
    } cases[] = {
        {&kFirst, {"T11.T11_KOUSOKU", "T20.T20_LINE"}},
        {&kSecond, {"T10.T10_KOUSOKU", "T10B.T10_KOUSOKU", "T11.T11_KOUSOKU", "T11B.T11_KOUSOKU"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing->toStdString());
        Program p(oldLayoutDatabase());
        copyDatedScripts(p);
        // The real script with a statement the database refuses before its final COMMIT; the
        // copy in the program folder comes before the one in its "schema" folder.
        QByteArray script = readFile(QDir(sourceSchemaDir()).filePath(*c.failing));
        const qsizetype commit = script.lastIndexOf("COMMIT;");
        ASSERT_GT(commit, 0);
        script.insert(commit, "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
        writeFile(p.file(*c.failing), script);
        p.start();
        const TableColumns oldColumns = tableColumns(p->FDConnection1);
        const QMap<QString, QStringList> before = tableRows(p->FDConnection1, oldColumns);
        ScopedRecordingSink sink;

        ApplyDatedUpgrades(p.dm());

        ASSERT_EQ(sink->shown.size(), 1);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
        const QString prefix = QStringLiteral("データベースのアップデートに失敗しました!!\r\n");
        EXPECT_TRUE(sink->shown[0].text.startsWith(prefix)) << sink->shown[0].text.toStdString();
        EXPECT_TRUE(sink->shown[0].text.mid(prefix.size()).contains(u"NO_SUCH_TABLE"))
            << sink->shown[0].text.toStdString();
        EXPECT_EQ(addedColumns(p->FDConnection1), c.addedAfter);
        EXPECT_EQ(tableRows(p->FDConnection1, oldColumns), before);
        const QString backup = p.besideDatabase(QStringLiteral("適用前BK(%1).fbk").arg(*c.failing));
        EXPECT_TRUE(QFile::exists(backup));
        EXPECT_TRUE(QFile::exists(p.besideDatabase(kFirstBackup)));
        EXPECT_TRUE(QFile::exists(p.besideDatabase(kSecondBackup)));
        EXPECT_FALSE(p->FDTransaction1.isActive());

        // The next start tries the failed one again, after a new backup.
        ASSERT_TRUE(QFile::remove(backup));
        QFile::remove(p.file(QStringLiteral("action.log")));
        p.start();
        ApplyDatedUpgrades(p.dm());
        EXPECT_TRUE(QFile::exists(backup));
        EXPECT_EQ(sink->shown.size(), 2);
        EXPECT_TRUE(upgradeLog(p).contains(QStringLiteral("バックアップ作成:") + backup));
    }
}

// The backup before an upgrade cannot be made (a folder stands where the file must go): the
// database is not changed at all, the clerk reads why, and no later upgrade is tried.
TEST(DatedUpgrades, NoUpgradeWithoutItsBackup) {
    Program p(oldLayoutDatabase());
    copyDatedScripts(p);
    p.start();
    const TableColumns oldColumns = tableColumns(p->FDConnection1);
    const QMap<QString, QStringList> before = tableRows(p->FDConnection1, oldColumns);
    ASSERT_TRUE(QDir(p.besideDatabase(kFirstBackup)).mkpath(QStringLiteral("inside")));
    ScopedRecordingSink sink;

    ApplyDatedUpgrades(p.dm());

    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->shown[0].text.startsWith(
        QStringLiteral("データベースのアップデートを中止しました。\r\n")))
        << sink->shown[0].text.toStdString();
    EXPECT_EQ(addedColumns(p->FDConnection1), QStringList{"T11.T11_KOUSOKU"});
    EXPECT_EQ(tableRows(p->FDConnection1, oldColumns), before);
    EXPECT_FALSE(QFile::exists(p.besideDatabase(kSecondBackup)));
    EXPECT_FALSE(p->FDTransaction1.isActive());
}

TEST(DatedUpgrades, NothingHappensOnACompleteDatabaseOrWithoutTheScripts) {
    const struct {
        const char *name;
        std::unique_ptr<TestDatabase> (*database)();
        bool scripts;
        QStringList log;
        QStringList added;
    } cases[] = {
        {"complete database",
         filledDatabase,
         true,
         {QStringLiteral("DBバージョンアップ済:") + kFirst,
          QStringLiteral("DBバージョンアップ済:") + kSecond},
         kAllAdded},
        {"older layout without the scripts", oldLayoutDatabase, false, {}, {"T11.T11_KOUSOKU"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.database());
        if (c.scripts)
            copyDatedScripts(p);
        p.start();
        ScopedRecordingSink sink;

        ApplyDatedUpgrades(p.dm());

        EXPECT_EQ(upgradeLog(p), c.log);
        EXPECT_EQ(addedColumns(p->FDConnection1), c.added);
        EXPECT_FALSE(QFile::exists(p.besideDatabase(kFirstBackup)));
        EXPECT_FALSE(QFile::exists(p.besideDatabase(kSecondBackup)));
        EXPECT_TRUE(sink->shown.isEmpty());
    }
}

// A database from before counters drew several numbers at once: the upgrade adds the procedure,
// and every counter goes on from where it stood.
TEST(DatedUpgrades, CountersGoOnFromWhereTheyStoodAfterTheCounterUpgrade) {
    const QString script = QStringLiteral("Ver2_26_12_16.sql");
    Program p(filledDatabase());
    const QString target = p.file(QStringLiteral("schema/") + script);
    ASSERT_TRUE(QFile::copy(QDir(sourceSchemaDir()).filePath(script), target));
    p.start();
    auto first = [&](const QString &sql) {
        db::Statement s(p->FDConnection1, sql);
        return s.open().value(0, 0).toInt();
    };
    const int before = first(QStringLiteral("SELECT ICD FROM INCICD('07')"));
    for (const char *drop : {"DROP PROCEDURE INCICD", "DROP PROCEDURE INCICD_N"})
        db::Statement(p->FDConnection1, QString::fromLatin1(drop)).execute();
    ScopedRecordingSink sink;

    ApplyDatedUpgrades(p.dm());

    EXPECT_TRUE(sink->shown.isEmpty());
    const QString backup = p.besideDatabase(QStringLiteral("適用前BK(Ver2_26_12_16.sql).fbk"));
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("バックアップ作成:") + backup});
    EXPECT_EQ(first(QStringLiteral("SELECT ICD FROM INCICD_N('07', 3)")), before + 1);
    EXPECT_EQ(first(QStringLiteral("SELECT ICD FROM INCICD('07')")), before + 4);

    QFile::remove(p.file(QStringLiteral("action.log")));
    p.start();
    ApplyDatedUpgrades(p.dm());
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("DBバージョンアップ済:") + script});
}

// A database from before the invoice's rows gave the toll apart: the upgrade alters the
// procedure, the fare and toll of a line still add up to the amount, and a later start finds it
// applied.
TEST(DatedUpgrades, TheInvoiceRowsGiveTheTollAfterTheUpgrade) {
    const QString script = QStringLiteral("Ver2_26_12_18.sql");
    Program p(filledDatabase());
    ASSERT_TRUE(QFile::copy(QDir(sourceSchemaDir()).filePath(script),
                            p.file(QStringLiteral("schema/") + script)));
    p.start();
    // The procedure as it was: without RKOUSOKU.
    db::Statement(p->FDConnection1,
                  QStringLiteral("CREATE OR ALTER PROCEDURE SEIKYUMEISAI (ICODE DOUBLE PRECISION) "
                                 "RETURNS (RT40_CODE DOUBLE PRECISION, RKBN INTEGER, "
                                 "RDATE TIMESTAMP, RTIKETTO VARCHAR(50), RFNAME VARCHAR(10), "
                                 "RTNAME VARCHAR(10), RAMOUNT DOUBLE PRECISION, RMUSEN VARCHAR(3), "
                                 "RBIKOU VARCHAR(10), RNKBN INTEGER) AS BEGIN EXIT; END"))
        .execute();
    ScopedRecordingSink sink;

    ApplyDatedUpgrades(p.dm());

    EXPECT_TRUE(sink->shown.isEmpty());
    const QString backup = p.besideDatabase(QStringLiteral("適用前BK(Ver2_26_12_18.sql).fbk"));
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("バックアップ作成:") + backup});
    db::Statement rows(p->FDConnection1,
                       QStringLiteral("SELECT COUNT(*), SUM(m.RKOUSOKU) FROM T40V i, "
                                      "SEIKYUMEISAI(i.T40_CODE) m WHERE m.RKBN = 1"));
    const DataSet sums = rows.open();
    db::Statement tolls(p->FDConnection1,
                        QStringLiteral("SELECT COUNT(*), SUM(T11_KOUSOKU) FROM T11V "
                                       "WHERE T11_T40_CODE IN (SELECT T40_CODE FROM T40V)"));
    const DataSet expected = tolls.open();
    EXPECT_EQ(sums.value(0, 0).toInt(), expected.value(0, 0).toInt());
    EXPECT_EQ(sums.value(0, 1).toDouble(), expected.value(0, 1).toDouble());

    QFile::remove(p.file(QStringLiteral("action.log")));
    p.start();
    ApplyDatedUpgrades(p.dm());
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("DBバージョンアップ済:") + script});
}

// A database made while the history columns had indexes: the upgrade drops them after a backup,
// keeps every row, and a later start finds it applied.
TEST(DatedUpgrades, TheHistoryIndexesAreDroppedOnce) {
    const QString script = QStringLiteral("Ver2_26_12_16b.sql");
    Program p(filledDatabase());
    ASSERT_TRUE(QFile::copy(QDir(sourceSchemaDir()).filePath(script),
                            p.file(QStringLiteral("schema/") + script)));
    p.start();
    const QStringList tables = {"C30", "M10", "M20", "M30", "M40", "M50",
                                "T10", "T11", "T20", "T30", "T40"};
    for (const QString &table : tables)
        db::Statement(p->FDConnection1,
                      QStringLiteral("CREATE INDEX IX_%1_HISTORY ON %1 (%1_HISTORY)").arg(table))
            .execute();
    auto historyIndexes = [&] {
        db::Statement s(
            p->FDConnection1,
            QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES "
                           "WHERE TRIM(RDB$INDEX_NAME) LIKE 'IX\\_%\\_HISTORY' ESCAPE '\\'"));
        return s.open().value(0, 0).toInt();
    };
    ASSERT_EQ(historyIndexes(), tables.size());
    const TableColumns columns = tableColumns(p->FDConnection1);
    const QMap<QString, QStringList> before = tableRows(p->FDConnection1, columns);
    ScopedRecordingSink sink;

    ApplyDatedUpgrades(p.dm());

    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(historyIndexes(), 0);
    EXPECT_EQ(tableRows(p->FDConnection1, columns), before);
    const QString backup = p.besideDatabase(QStringLiteral("適用前BK(Ver2_26_12_16b.sql).fbk"));
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("バックアップ作成:") + backup});

    QFile::remove(p.file(QStringLiteral("action.log")));
    p.start();
    ApplyDatedUpgrades(p.dm());
    EXPECT_EQ(upgradeLog(p), QStringList{QStringLiteral("DBバージョンアップ済:") + script});
}
