// Every table definition against the table the schema scripts create: the same columns in the
// same order (the six audit columns apart), texts and codes as wide as their columns, numbers,
// dates and flags stored as such. A column added to one and not the other fails here.

#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Kinmu.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "MasterRecordsSupport.h"

namespace vornex::test {
namespace {

struct TableCase {
    const char *table;
    const TableDef &(*def)();
};

const QStringList kAudit = {"HISTORY", "UPDATE", "REGISTER", "SYSINFO", "CREATES", "CREATER"};

class TableDefTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableDefTest, MatchesTheSchema) {
    TestDataModule t;
    const QString table = QString::fromLatin1(GetParam().table);
    const TableDef &def = GetParam().def();
    // Field types: 37 VARCHAR, 14 CHAR, 8 INTEGER, 27 DOUBLE PRECISION, 35 TIMESTAMP.
    const DataSet columns = Query(
        QStringLiteral("SELECT trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH "
                       "FROM RDB$RELATION_FIELDS rf "
                       "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "WHERE rf.RDB$RELATION_NAME = :t ORDER BY rf.RDB$FIELD_POSITION"),
        {{QStringLiteral("t"), table}});
    // The table's own columns in order: the six audit columns apart (a column added later by
    // an upgrade may follow them).
    QList<int> own;
    for (int r = 0; r < columns.rowCount(); ++r) {
        const QString name = columns.value(r, 0).toString();
        if (!kAudit.contains(name.mid(table.size() + 1)))
            own << r;
    }
    ASSERT_EQ(own.size(), def.size()) << "the fields";
    for (int i = 0; i < def.size(); ++i) {
        const FieldDef &field = def.field(i);
        SCOPED_TRACE(field.name.toStdString());
        const int r = own.at(i);
        EXPECT_EQ(columns.value(r, 0).toString(), table + QLatin1Char('_') + field.name);
        const int type = columns.value(r, 1).toInt();
        switch (field.kind) {
        case FieldKind::Code:
        case FieldKind::Text:
            EXPECT_TRUE(type == 37 || type == 14);
            EXPECT_EQ(columns.value(r, 2).toInt(), field.chars > 0 ? field.chars : field.bytes);
            break;
        case FieldKind::Integer:
        case FieldKind::Flag:
            EXPECT_EQ(type, 8);
            break;
        case FieldKind::Currency:
        case FieldKind::Number:
            EXPECT_EQ(type, 27);
            break;
        case FieldKind::Date:
        case FieldKind::DateOrNone:
            EXPECT_EQ(type, 35);
            break;
        }
    }

    // The archive table of the carry-over, where there is one: the archived fields, then the
    // audit columns, in its own column order.
    const DataSet archive =
        Query(QStringLiteral("SELECT trim(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                             "WHERE RDB$RELATION_NAME = :t "
                             "ORDER BY RDB$FIELD_POSITION"),
              {{QStringLiteral("t"), table + QLatin1Char('B')}});
    if (archive.isEmpty())
        return;
    QStringList expected;
    for (const FieldDef &field : def.fields())
        if (field.archived)
            expected << table + QLatin1Char('_') + field.name;
    for (const QString &audit : kAudit)
        expected << table + QLatin1Char('_') + audit;
    QStringList actual;
    for (int r = 0; r < archive.rowCount(); ++r)
        actual << archive.value(r, 0).toString();
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableDefTest,
    ::testing::Values(TableCase{"M10", &TTokuisakiRec::Def}, TableCase{"M20", &TBusyoRec::Def},
                      TableCase{"M30", &TUntensyaRec::Def}, TableCase{"M40", &THacyakuchiRec::Def},
                      TableCase{"M50", &TMusenRec::Def}, TableCase{"T40", &TSeikyusyoRec::Def},
                      TableCase{"T10", &TNippouHederRec::Def},
                      TableCase{"T11", &TNippouDetailRec::Def}, TableCase{"T20", &TNyukinRec::Def},
                      TableCase{"T30", &TKinmuDataRec::Def}),
    [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.table); });

} // namespace
} // namespace vornex::test
