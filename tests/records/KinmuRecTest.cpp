// The work schedule record on real embedded databases: times as HHMM texts over minutes, a day
// read before it exists and then written, the versions of a driver-day, the action log, and the
// carry-over's archive without nulls.
#include "DM_Kinmu.h"
#include "TransactionRecordsSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vornex;
using namespace vornex::test;

namespace {

// Runs the schedule record against a test database, and in each test the TestDataModule is set up
// before the first record. The usual path is to key a record by driver and day, through RecRead or
// the setters, fill it, and call RecWrite inside a TransactionGuard that the test itself commits.
// Results are then checked from outside the record: by SQL on T30, its view T30V or the archive
// T30b, by a fresh read, or by the action log texts. The month test sends the same records through
// TKinmuDaysWrites and compares both routes.
struct TimeCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must be
    // unique in the suite.
    const char *name;
    const char *text;
    int minutes;
    // Differs from the input text wherever the conversion normalises it: "0875" comes back as
    // "0915".
    const char *readBack;
};

class KinmuTime : public ::testing::TestWithParam<TimeCase> {};

// Checks the two static conversions first, then the same text through setter, table and getter, so
// a failure shows which of the two layers broke.
TEST_P(KinmuTime, IsStoredAsMinutesAndReadBackAsHHMM) {
    const TimeCase &c = GetParam();
    EXPECT_EQ(TKinmuDataRec::HHMMToMinutes(QString::fromUtf8(c.text)), c.minutes);
    EXPECT_EQ(TKinmuDataRec::MinutesToHHMM(c.minutes), QString::fromUtf8(c.readBack));

    // Through a property and the table.
    TestDataModule t;
    TKinmuDataRec rec(QStringLiteral("T30"));
    // The day does not exist yet, so the result is ignored; the call is needed because it sets the
    // driver and day that RecWrite saves under.
    rec.RecRead(QStringLiteral("0001"), QDate(2024, 4, 5), 0);
    rec.setSYUKKIN(QString::fromUtf8(c.text));
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
    EXPECT_EQ(Query(QStringLiteral("SELECT T30_SYUKKIN FROM T30V")).value(0, 0), Value(c.minutes));
    // Reads the day again so that the getter answers from the stored minutes and not from the text
    // set above.
    ASSERT_TRUE(rec.RecRead(QStringLiteral("0001"), QDate(2024, 4, 5), 0));
    EXPECT_EQ(rec.SYUKKIN(), QString::fromUtf8(c.readBack));
}

// Characters 1-2 are the hours and 3-4 the minutes; each pair is read by itself and counts as 0
// when it is no number. So "08:30" splits into "08" and ":3" and gives 480 + 0, while "-130" gives
// 0 + 30. Nothing is range-checked: "0875" is 8 * 60 + 75 = 555, and hours past 24 stay as they
// are, "2530" being 1530.
INSTANTIATE_TEST_SUITE_P(
    Records, KinmuTime,
    ::testing::Values(TimeCase{"Morning", "0830", 510, "0830"},
                      TimeCase{"Midnight", "0000", 0, "0000"},
                      TimeCase{"PastMidnight", "2530", 1530, "2530"},
                      TimeCase{"MinutesUnchecked", "0875", 555, "0915"},
                      TimeCase{"Empty", "", 0, "0000"}, TimeCase{"Blanks", "    ", 0, "0000"},
                      TimeCase{"HoursOnly", "08", 480, "0800"},
                      TimeCase{"BlankPaddedHour", " 830", 510, "0830"},
                      TimeCase{"LettersAreNoNumber", "ab30", 30, "0030"},
                      TimeCase{"SignIsNoNumber", "-130", 30, "0030"},
                      TimeCase{"ColonNotExpected", "08:30", 480, "0800"},
                      TimeCase{"FullWidthDigits", "０８３０", 0, "0000"},
                      TimeCase{"ExtraCharactersIgnored", "083099", 510, "0830"}),
    [](const ::testing::TestParamInfo<TimeCase> &info) { return info.param.name; });

// A failed read still leaves the record keyed, with the month derived from the date and the times
// at zero, so a caller can fill it and save without setting the key again.
TEST(KinmuRec, ADayNotFoundIsReadyToBeWrittenForThatDriverAndDay) {
    TestDataModule t;
    ClearActionLog(t);
    TKinmuDataRec rec(QStringLiteral("T30"));
    EXPECT_FALSE(rec.RecRead(QStringLiteral("0007"), QDate(2024, 4, 5), 0));
    EXPECT_EQ(rec.M30_CODE(), QStringLiteral("0007"));
    EXPECT_EQ(rec.HIDUKE(), QDate(2024, 4, 5));
    EXPECT_EQ(rec.YYYYMM(), QStringLiteral("202404"));
    EXPECT_EQ(rec.YFROM(), QStringLiteral("0000"));

    rec.setYFROM(QStringLiteral("0800"));
    rec.setYTO(QStringLiteral("1700"));
    rec.setSYUKKIN(QStringLiteral("0755"));
    rec.setTAISYA(QStringLiteral("1830"));
    rec.setSOUJIKAN(10.5);
    rec.setJIKANNGAI(2.5);
    rec.setSINNYA(0.25);
    rec.setHANDLE(8);
    rec.setSONOTA(1);
    rec.setTEKIYOU(QStringLiteral("早出残業あり"));
    rec.setSYSINFO(QStringLiteral("勤務表入力で登録"));
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();

    // Planned and actual times are stored as minutes of the day: "0800" is 480, "1700" is 1020,
    // "0755" is 475 and "1830" is 1110.
    const DataSet stored = Query(QStringLiteral(
        "SELECT T30_M30_CODE, T30_DATE, T30_YYYYMM, T30_YFROM, T30_YTO, T30_SYUKKIN, T30_TAISYA "
        "FROM T30V"));
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.row(0),
              (QList<Value>{Value("0007"), Midnight(QDate(2024, 4, 5)), Value("202404"), Value(480),
                            Value(1020), Value(475), Value(1110)}));

    // A second record, so no value can be left over from the one that was written.
    TKinmuDataRec read(QStringLiteral("T30"));
    ASSERT_TRUE(read.RecRead(QStringLiteral("0007"), QDate(2024, 4, 5), 0));
    EXPECT_EQ(read.YFROM(), QStringLiteral("0800"));
    EXPECT_EQ(read.YTO(), QStringLiteral("1700"));
    EXPECT_EQ(read.SYUKKIN(), QStringLiteral("0755"));
    EXPECT_EQ(read.TAISYA(), QStringLiteral("1830"));
    EXPECT_EQ(read.SOUJIKAN(), 10.5);
    EXPECT_EQ(read.JIKANNGAI(), 2.5);
    EXPECT_EQ(read.SINNYA(), 0.25);
    EXPECT_EQ(read.HANDLE(), 8);
    EXPECT_EQ(read.SONOTA(), 1);
    // The remark is cut at a whole character: six characters went in and the first five come back.
    EXPECT_EQ(read.TEKIYOU(), QStringLiteral("早出残業あ")); // 10 bytes
    EXPECT_EQ(read.SYSINFO().trimmed(), QStringLiteral("勤務表入力で登録"));
    // One entry for each read or save, in call order; the first read is logged as an error because
    // the day was not there yet.
    EXPECT_EQ(LogTexts(t), (QStringList{QStringLiteral("勤務表T_読込ERROR[0007,20240405]"),
                                        QStringLiteral("勤務表T_保存OK[0007,20240405]"),
                                        QStringLiteral("勤務表T_読込OK[0007,20240405]")}));
}

// History 0 is the current version. A save moves the older ones up by one, and a delete does the
// same without adding a new 0, so the day leaves the view while its rows remain.
TEST(KinmuRec, EachSaveOfADayIsANewVersionAndADeleteOnlyPushesBack) {
    TestDataModule t;
    TKinmuDataRec rec(QStringLiteral("T30"));
    for (const char *start : {"0800", "0900"}) {
        // On the second pass this finds the "0800" version, which the save below then pushes back.
        rec.RecRead(QStringLiteral("0007"), QDate(2024, 4, 5), 0);
        rec.setSYUKKIN(QString::fromLatin1(start));
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(rec.RecWrite());
        save.commit();
    }
    rec.RecRead(QStringLiteral("0007"), QDate(2024, 4, 6), 0); // another day of the driver
    db::TransactionGuard other(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    other.commit();

    // Queries the table itself, because the view would not show the older versions.
    auto versions = [] {
        const DataSet rows = Query(QStringLiteral("SELECT T30_HISTORY, T30_SYUKKIN FROM T30 WHERE "
                                                  "T30_DATE = :d ORDER BY T30_HISTORY"),
                                   {{QStringLiteral("d"), Midnight(QDate(2024, 4, 5))}});
        QList<QList<Value>> list;
        for (int r = 0; r < rows.rowCount(); ++r)
            list << rows.row(r);
        return list;
    };
    // The second save, "0900" = 540, is now version 0, and the first, "0800" = 480, has moved to
    // 1.
    EXPECT_EQ(versions(), (QList<QList<Value>>{{Value(0), Value(540)}, {Value(1), Value(480)}}));

    db::TransactionGuard remove(DM->FDTransaction1);
    // The record still holds 6 April here; the delete goes by its arguments, and the other day
    // must stay untouched.
    ASSERT_TRUE(rec.Rec_del(QStringLiteral("0007"), QDate(2024, 4, 5)));
    remove.commit();
    EXPECT_EQ(versions(), (QList<QList<Value>>{{Value(1), Value(540)}, {Value(2), Value(480)}}));
    EXPECT_EQ(Query(QStringLiteral("SELECT T30_DATE FROM T30V")).row(0),
              QList<Value>{Midnight(QDate(2024, 4, 6))});
}

// An empty driver code makes both calls return false before they leave any trace, in the table or
// in the log; the date is taken over all the same.
TEST(KinmuRec, WithoutADriverNothingIsReadOrWritten) {
    TestDataModule t;
    ClearActionLog(t);
    TKinmuDataRec rec(QStringLiteral("T30"));
    EXPECT_FALSE(rec.RecRead(QString(), QDate(2024, 4, 5), 0));
    EXPECT_EQ(rec.HIDUKE(), QDate(2024, 4, 5));
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T30")).isEmpty());
    EXPECT_TRUE(LogTexts(t).isEmpty());
}

// The code is cut to four characters when the record is keyed, so a day saved after asking for
// "000712" is found under "0007".
TEST(KinmuRec, ALongerDriverCodeIsCutAsEverywhere) {
    TestDataModule t;
    TKinmuDataRec rec(QStringLiteral("T30"));
    EXPECT_FALSE(rec.RecRead(QStringLiteral("000712"), QDate(2024, 4, 5), 0));
    EXPECT_EQ(rec.M30_CODE(), QStringLiteral("0007"));
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
    EXPECT_TRUE(rec.RecRead(QStringLiteral("0007"), QDate(2024, 4, 5), 0));
}

// A month saved in one statement stores what each day's RecWrite stores, as one statement; a
// day the database refuses leaves nothing stored, for the days' RecWrite to name.
TEST(KinmuDays, AMonthInOneStatementStoresWhatEachDaysRecWriteStores) {
    TestDataModule t;
    // Owns the records; the plain pointers in the list stay valid when this vector grows, since
    // only the unique_ptrs move.
    std::vector<std::unique_ptr<TKinmuDataRec>> owned;
    QList<TKinmuDataRec *> days;
    // Quotes, semicolons, percent signs and text that looks like an escape must come through the
    // single statement unchanged, as must an empty remark.
    static const QStringList remarks = {QStringLiteral("早番;'%"), QStringLiteral("%3B%0A"),
                                        QString(), QStringLiteral("公休")};
    for (int d = 1; d <= 31; ++d) {
        owned.push_back(std::make_unique<TKinmuDataRec>(QStringLiteral("T30")));
        TKinmuDataRec &day = *owned.back();
        day.setHIDUKE(QDate(2024, 3, d));
        day.setYFROM(QStringLiteral("0800"));
        day.setYTO(QStringLiteral("2545"));
        // Every third day has no start time, so the month mixes empty and filled values.
        day.setSYUKKIN(d % 3 ? QStringLiteral("0815") : QString());
        day.setSOUJIKAN(8.25 + d % 4);
        day.setSINNYA(d % 2 * 1.5);
        day.setTEKIYOU(remarks.at(d % remarks.size()));
        day.setSYSINFO(QStringLiteral("勤務表入力で登録"));
        days << &day;
    }
    // Changes only the driver, so the same 31 records can be saved by both routes and compared.
    const auto driver = [&](const QString &code) {
        for (TKinmuDataRec *day : std::as_const(days))
            day->setM30_CODE(code);
    };
    driver(QStringLiteral("0007"));
    {
        db::TransactionGuard save(DM->FDTransaction1);
        for (TKinmuDataRec *day : std::as_const(days))
            ASSERT_TRUE(day->RecWrite());
        save.commit();
    }
    // Taken before the log is cleared, as the comparison below needs it.
    const QStringList byRecords = LogTexts(t);
    ClearActionLog(t);
    driver(QStringLiteral("0008"));
    TKinmuDaysWrites writes;
    // Reset directly before the save, so the count covers nothing but the month's write and its
    // commit.
    db::resetStatementCounts();
    {
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(writes.Write(days));
        save.commit();
    }
    EXPECT_EQ(db::statementCounts().runs, 1u);
    QStringList inOne = LogTexts(t);
    inOne.replaceInStrings(QStringLiteral("0008"), QStringLiteral("0007"));
    // Only the last 31 entries count, one for each day; earlier ones, such as those from the
    // setup, are left out.
    EXPECT_EQ(inOne.mid(inOne.size() - 31), byRecords.mid(byRecords.size() - 31));
    // Leaves out the driver code, which differs on purpose, and T30_UPDATE; every other column
    // must match.
    const auto rows = [](const QString &code) {
        const DataSet all = Query(QStringLiteral("SELECT * FROM T30 WHERE T30_M30_CODE = :c "
                                                 "ORDER BY T30_DATE, T30_HISTORY"),
                                  {{QStringLiteral("c"), code}});
        QList<QList<Value>> kept;
        for (int r = 0; r < all.rowCount(); ++r) {
            QList<Value> row;
            for (int c = 0; c < all.columnCount(); ++c)
                if (all.column(c).name != u"T30_M30_CODE" && all.column(c).name != u"T30_UPDATE")
                    row << all.value(r, c);
            kept << row;
        }
        return kept;
    };
    EXPECT_EQ(rows(QStringLiteral("0008")), rows(QStringLiteral("0007")));
    // Without this, two empty results would also pass as equal.
    EXPECT_EQ(rows(QStringLiteral("0008")).size(), 31);

    // A day refused in the middle: nothing of the month is stored.
    driver(QStringLiteral("0009"));
    // Index 15 is 16 March; its remark holds a character the database cannot store.
    days.at(15)->setTEKIYOU(QStringLiteral("①"));
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_FALSE(writes.Write(days));
    // Checked before the transaction ends, so the failed write itself must have left no rows
    // behind.
    EXPECT_TRUE(rows(QStringLiteral("0009")).isEmpty());
    // Saving day by day finds the culprit: 1 to 15 March go through, and the refusal then lands on
    // the record that caused it, with the reason in its LastError.
    for (int d = 0; d < 15; ++d)
        ASSERT_TRUE(days.at(d)->RecWrite());
    EXPECT_FALSE(days.at(15)->RecWrite());
    ASSERT_TRUE(days.at(15)->LastError());
    EXPECT_EQ(days.at(15)->LastError()->kind(), db::DbErrorKind::UnstorableCharacter);
}

TEST(KinmuCarryOver, ArchivedDaysHoldNoNullsWhereTheArchiveAllowsNone) {
    TestDataModule t;
    // The carry-over takes days before this date; the day equal to it stays in T30.
    const QDate key(2024, 4, 1);
    // A day written by an older program: no planned times, no totals, no remark, no clock-out.
    Exec(QStringLiteral("INSERT INTO T30 (T30_M30_CODE, T30_DATE, T30_YYYYMM, T30_SYUKKIN, "
                        "T30_SYSINFO) VALUES ('0007', :d, '202403', 480, 'note')"),
         {{QStringLiteral("d"), Midnight(QDate(2024, 3, 31))}});
    // An older version of the same day, which must not reach the archive.
    Exec(QStringLiteral("INSERT INTO T30 (T30_M30_CODE, T30_DATE, T30_HISTORY) "
                        "VALUES ('0007', :d, 1)"),
         {{QStringLiteral("d"), Midnight(QDate(2024, 3, 31))}});
    Exec(QStringLiteral("INSERT INTO T30 (T30_M30_CODE, T30_DATE) VALUES ('0007', :d)"),
         {{QStringLiteral("d"), Midnight(key)}});

    TKinmuDataRec rec(QStringLiteral("T30"));
    db::TransactionGuard carry(DM->FDTransaction1);
    EXPECT_TRUE(rec.OldDataDel(key));
    carry.commit();

    const DataSet archived = Query(QStringLiteral("SELECT * FROM T30b"));
    ASSERT_EQ(archived.rowCount(), 1);
    ASSERT_EQ(archived.columnCount(), 19);
    // Compared by position with the first 14 of the 19 columns. Missing planned times and totals
    // become 0 and the missing remark an empty text; the clock-out may stay null in the archive.
    const QList<Value> expected = {Value("0007"),   Midnight(QDate(2024, 3, 31)),
                                   Value("202403"), Value(0),
                                   Value(0),        Value(480),
                                   Value::null(),   Value(0.0),
                                   Value(0.0),      Value(0.0),
                                   Value(0.0),      Value(0.0),
                                   Value(""),       Value(0)};
    EXPECT_EQ(archived.row(0).mid(0, expected.size()), expected);
    EXPECT_EQ(archived.value(0, u"T30_SYSINFO"), Value("note"));
    EXPECT_EQ(Query(QStringLiteral("SELECT T30_DATE FROM T30")).row(0),
              QList<Value>{Midnight(key)});
}

} // namespace
