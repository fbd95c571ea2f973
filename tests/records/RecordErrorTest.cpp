// The failure contract of record writes: a write the database refuses reaches the screen as a
// RecordError that names the field, whether the record raised it or answered false, and the
// clerk's message names the field by the screen's caption.

#include "RecordError.h"
#include "DM_Busyo.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "MasterRecordsSupport.h"

#include <functional>

namespace vornex::test {
namespace {

struct RefusedWrite {
    const char *name;
    // Writes a row holding "①" in one field, as a screen's save step does.
    std::function<void()> write;
    const char *field;
};

TEST(RecordError, ARefusedCharacterNamesItsFieldWhateverTheRecord) {
    const RefusedWrite cases[] = {
        {"department name",
         [] {
             TBusyoRec rec;
             rec.setCODES(QStringLiteral("01"));
             rec.setNAMES(QStringLiteral("①総務"));
             rec.EnsureWritten(rec.RecWrite());
         },
         "M20_NAME"},
        {"customer address",
         [] {
             TTokuisakiRec rec;
             rec.setCODES(QStringLiteral("1"));
             rec.setNAMES(QStringLiteral("得意先"));
             rec.setADD1(QStringLiteral("東京都①"));
             rec.EnsureWritten(rec.RecWrite());
         },
         "M10_ADD1"},
        // The daily report header answers false and keeps the error.
        {"report radio number",
         [] {
             TNippouHederRec rec;
             rec.setCODES(5);
             rec.setMUSENS(QStringLiteral("①"));
             rec.EnsureWritten(rec.RecWrite());
         },
         "T10_MUSEN"},
    };
    for (const RefusedWrite &c : cases) {
        SCOPED_TRACE(c.name);
        TestDataModule t;
        db::TransactionGuard transaction(DM->FDTransaction1);
        try {
            c.write();
            ADD_FAILURE() << "the write was not refused";
        } catch (const RecordError &e) {
            EXPECT_EQ(e.kind(), db::DbErrorKind::UnstorableCharacter);
            EXPECT_EQ(e.field(), QString::fromLatin1(c.field));
            const QString message = ClerkMessage(
                e, [](const QString &column) { return QStringLiteral("項目") + column; });
            EXPECT_TRUE(message.startsWith(QStringLiteral("「項目%1」の内容を保存できません。\n")
                                               .arg(QString::fromLatin1(c.field))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(u'①')) << message.toStdString();
        }
    }
}

TEST(RecordError, AWriteThatFailedWithoutADatabaseErrorStillRaises) {
    TestDataModule t;
    TNippouHederRec rec;
    // Report number 0 is not written and leaves no database error behind.
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_FALSE(rec.LastError().has_value());
    try {
        rec.EnsureWritten(false);
        ADD_FAILURE() << "nothing raised";
    } catch (const RecordError &e) {
        EXPECT_EQ(e.table(), QStringLiteral("T10"));
        EXPECT_TRUE(e.field().isEmpty());
        EXPECT_FALSE(ClerkMessage(e).isEmpty());
    }
    EXPECT_NO_THROW(rec.EnsureWritten(true));
}

TEST(RecordError, ClerkMessageOfOtherErrors) {
    EXPECT_EQ(ClerkMessage(VornexError(QStringLiteral("保存できません"))),
              QStringLiteral("保存できません"));
    EXPECT_EQ(ClerkMessage(std::runtime_error("disk full")), QStringLiteral("disk full"));
    const db::DbError conflict(db::DbErrorKind::UpdateConflict, QStringLiteral("deadlock"));
    EXPECT_EQ(ClerkMessage(conflict), db::DbError::clerkMessage(db::DbErrorKind::UpdateConflict));
}

} // namespace
} // namespace vornex::test
