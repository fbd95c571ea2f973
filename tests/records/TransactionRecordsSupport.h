#pragma once

// What the tests of the daily report, payment and work schedule records share: invoices to
// flag, the action log's texts, and failures injected at chosen points of a statement through
// triggers that fire only in a transaction that asked for them.

#include "MasterRecordsSupport.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace vornex::test {

// The tables whose writes a test can make fail: inserts into the archive tables, deletes from
// the working tables, updates of the invoices (the recalculation flag).
inline const QStringList &FailurePoints() {
    static const QStringList points = {
        QStringLiteral("T10b:INSERT"), QStringLiteral("T11b:INSERT"), QStringLiteral("T20b:INSERT"),
        QStringLiteral("T30b:INSERT"), QStringLiteral("T10:DELETE"),  QStringLiteral("T11:DELETE"),
        QStringLiteral("T20:DELETE"),  QStringLiteral("T30:DELETE"),  QStringLiteral("T40:UPDATE")};
    return points;
}

// A data module whose database raises the exception E_TEST_FAILURE at a failure point once the
// current transaction has named it with FailInThisTransaction.
class FailingDataModule : public TestDataModule {
public:
    FailingDataModule() : TestDataModule(&addFailureTriggers) {}

private:
    static void addFailureTriggers(db::Connection &c) {
        db::Statement(c, QStringLiteral("CREATE EXCEPTION E_TEST_FAILURE 'injected failure'"))
            .execute();
        int n = 0;
        for (const QString &point : FailurePoints()) {
            const QString table = point.section(u':', 0, 0);
            const QString event = point.section(u':', 1, 1);
            db::Statement(c, QStringLiteral("CREATE TRIGGER TEST_FAIL_%1 FOR %2 BEFORE %3 AS\n"
                                            "BEGIN\n"
                                            "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', "
                                            "'TEST_FAIL') = '%4') THEN\n"
                                            "    EXCEPTION E_TEST_FAILURE;\n"
                                            "END")
                                 .arg(++n)
                                 .arg(table, event, point))
                .execute();
        }
    }
};

// Makes `point` ("T20b:INSERT") fail for the rest of the active DM->FDTransaction1.
inline void FailInThisTransaction(const QString &point) {
    Query(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'TEST_FAIL', :p) "
                         "FROM RDB$DATABASE"),
          {{QStringLiteral("p"), point}});
}

// A live invoice with its recalculation flag cleared, committed.
inline void AddInvoice(double code, const QString &customer = QStringLiteral("0001")) {
    Exec(QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE, T40_KURI, T40_NYUU, "
                        "T40_URI, T40_CALC, T40_PRINT, T40_REPRINT) "
                        "VALUES (:c, :d, :m, 0, 0, 0, 0, 1, 0)"),
         {{QStringLiteral("c"), code},
          {QStringLiteral("d"), QDateTime(QDate(2024, 4, 20), QTime(0, 0))},
          {QStringLiteral("m"), customer}});
}

// The live invoice's T40_CALC.
inline int InvoiceCalc(double code) {
    return Query(QStringLiteral("SELECT T40_CALC FROM T40V WHERE T40_CODE = :c"),
                 {{QStringLiteral("c"), code}})
        .value(0, 0)
        .toInt();
}

// The texts of the action log's lines, without their time stamps.
inline QStringList LogTexts(const TestDataModule &t) {
    QStringList texts;
    for (const QString &line : ActionLog(t).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.mid(20);
    return texts;
}

inline Value Midnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0));
}

} // namespace vornex::test
