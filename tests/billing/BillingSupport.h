#pragma once

// What the billing tests share: a data module on a fresh database of the program's schema with
// triggers that make chosen writes fail, the records that create lines and payments as the
// entry screens do, and the check of the billing invariants.

#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DataModuleFixture.h"
#include "SeikyuKeisan.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace vornex::test {

using Params = QList<std::pair<QString, Value>>;

inline DataSet Query(const QString &sql, const Params &params = {}) {
    db::Statement statement(DM->FDConnection1, sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    return statement.open();
}

inline long long Exec(const QString &sql, const Params &params = {}) {
    db::Statement statement(DM->FDConnection1, sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    return statement.execute();
}

inline Value Midnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0));
}

// A data module whose database raises E_TEST_FAILURE on an update of T40 or T11 once the
// current transaction has named that table with FailInThisTransaction.
class BillingDataModule : public TestDataModule {
public:
    BillingDataModule() : TestDataModule(&addFailureTriggers) {}

    bool errorSqlWritten() const {
        return QFile::exists(folder().file(QStringLiteral("Error.SQL")));
    }
    void clearErrorSql() const { QFile::remove(folder().file(QStringLiteral("Error.SQL"))); }

private:
    static void addFailureTriggers(db::Connection &c) {
        db::Statement(c, QStringLiteral("CREATE EXCEPTION E_TEST_FAILURE 'injected failure'"))
            .execute();
        for (const QString &table : {QStringLiteral("T40"), QStringLiteral("T11")}) {
            db::Statement(c, QStringLiteral("CREATE TRIGGER TEST_FAIL_%1 FOR %1 BEFORE UPDATE AS\n"
                                            "BEGIN\n"
                                            "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', "
                                            "'TEST_FAIL') = '%1') THEN\n"
                                            "    EXCEPTION E_TEST_FAILURE;\n"
                                            "END")
                                 .arg(table))
                .execute();
        }
    }
};

// Makes updates of `table` fail for the rest of the active DM->FDTransaction1.
inline void FailInThisTransaction(const QString &table) {
    Query(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'TEST_FAIL', :p) "
                         "FROM RDB$DATABASE"),
          {{QStringLiteral("p"), table}});
}

inline void AddCustomer(const QString &code, int closingDay, double openingBalance = 0) {
    Exec(QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME, M10_KURI) "
                        "VALUES (:c, :n, :s, :k)"),
         {{QStringLiteral("c"), code},
          {QStringLiteral("n"), QStringLiteral("得意先") + code},
          {QStringLiteral("s"), closingDay},
          {QStringLiteral("k"), openingBalance}});
}

// Saves customer `code` with closing day `closingDay` as the customer master does: a new
// version of the customer, and its invoices after `editLimit` flagged for recalculation.
inline void ChangeClosingDay(const QString &code, int closingDay, const QDate &editLimit) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TTokuisakiRec customer;
    ASSERT_TRUE(customer.RecRead(code, 0));
    customer.setSIME(closingDay);
    ASSERT_TRUE(customer.RecWrite());
    ASSERT_TRUE(TSeikyusyoRec().SetReCallTokuisaki(code, editLimit));
    guard.commit();
}

struct Line {
    QString customer;
    QDate sdate;
    double amount = 0;
    double toll = 0;
};

// Writes the credit-sale lines of daily report `report` as the entry screen saves a report:
// the stored lines into history (flagging their invoices), then the lines anew. Committed.
inline void WriteReport(double report, const QList<Line> &lines) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNippouDetailRec rec;
    rec.Rec_del(report);
    int no = 0;
    for (const Line &line : lines) {
        rec.RecRead(0, 0, 0);
        rec.setCODES(report);
        rec.setNOS(++no);
        rec.setM10_CODE(line.customer);
        rec.setSDATE(line.sdate);
        rec.setAMOUNT(line.amount);
        rec.setKOUSOKU(line.toll);
        ASSERT_TRUE(rec.RecWrite());
    }
    guard.commit();
}

inline void DeleteReport(double report) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNippouDetailRec(QStringLiteral("T11")).Rec_del(report);
    guard.commit();
}

struct Payment {
    QString customer;
    QDate received;
    QDate sdate;
    double amount = 0;
    int kind = 1; // 現金
};

// Writes payment voucher `number` (one line) as the entry screen saves it: the voucher's rows
// into history (flagging the invoice it was credited on), then the line, keeping that invoice.
inline void WritePayment(double number, const Payment &payment) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNyukinRec rec;
    const bool existed = rec.RecRead(number, 1, 0);
    const double invoice = rec.T40_CODE();
    if (existed)
        rec.Rec_del(number);
    rec.RecRead(0, 1, 0);
    rec.setCODES(number);
    rec.setLINES(0);
    rec.setDATES(payment.received);
    rec.setM10_CODE(payment.customer);
    rec.setKUBUN(payment.kind);
    rec.setAMOUNT(payment.amount);
    rec.setSDATE(payment.sdate);
    rec.setT40_CODE(invoice);
    ASSERT_TRUE(rec.RecWrite());
    guard.commit();
}

inline void DeletePayment(double number) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNyukinRec rec;
    rec.RecRead(number, 1, 0);
    rec.Rec_del(number);
    guard.commit();
}

// Every row of the billing tables in a fixed order, as text, for before/after comparisons.
inline QStringList BillingSnapshot() {
    QStringList lines;
    for (const auto &[table, order] :
         {std::pair{QStringLiteral("T11"), QStringLiteral("T11_CODE, T11_NO, T11_HISTORY")},
          std::pair{QStringLiteral("T20"), QStringLiteral("T20_CODE, T20_LINE, T20_HISTORY")},
          std::pair{QStringLiteral("T40"), QStringLiteral("T40_CODE, T40_HISTORY")},
          std::pair{QStringLiteral("M10"), QStringLiteral("M10_CODE, M10_HISTORY")}}) {
        const DataSet rows =
            Query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + order);
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.column(c).name + QLatin1Char('=') + rows.value(r, c).toString();
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

struct Invoice {
    double code = 0;
    QString customer;
    QDate date;
    double kuri = 0;
    double nyuu = 0;
    double uri = 0;
    int calc = 0;
    double balance() const { return kuri - nyuu + uri; }
};

inline QList<Invoice> LiveInvoices() {
    const DataSet rows = Query(QStringLiteral(
        "SELECT T40_CODE, T40_M10_CODE, T40_DATE, T40_KURI, T40_NYUU, T40_URI, T40_CALC "
        "FROM T40V ORDER BY T40_M10_CODE, T40_DATE, T40_CODE"));
    QList<Invoice> invoices;
    for (int r = 0; r < rows.rowCount(); ++r)
        invoices.append({rows.value(r, 0).toDouble(), rows.value(r, 1).toString(),
                         rows.value(r, 2).toDate(), rows.value(r, 3).toDouble(),
                         rows.value(r, 4).toDouble(), rows.value(r, 5).toDouble(),
                         rows.value(r, 6).toInt()});
    return invoices;
}

// Checks what a full run for `hiduke` that met no error must leave; `context` names the run in
// failure messages.
inline void ExpectBillingInvariants(const QDate &hiduke, const std::string &context) {
    SCOPED_TRACE(context);
    const QList<Invoice> invoices = LiveInvoices();

    QMap<double, double> paid;
    DataSet rows = Query(
        QStringLiteral("SELECT T20_T40_CODE, sum(T20_AMOUNT) FROM T20V GROUP BY T20_T40_CODE"));
    for (int r = 0; r < rows.rowCount(); ++r)
        paid[rows.value(r, 0).toDouble()] = rows.value(r, 1).toDouble();
    QMap<double, double> sold;
    rows = Query(QStringLiteral("SELECT T11_T40_CODE, sum(T11_AMOUNT) + sum(T11_KOUSOKU) "
                                "FROM T11V GROUP BY T11_T40_CODE"));
    for (int r = 0; r < rows.rowCount(); ++r)
        sold[rows.value(r, 0).toDouble()] = rows.value(r, 1).toDouble();
    QMap<QString, double> opening;
    rows = Query(QStringLiteral("SELECT M10_CODE, M10_KURI FROM M10V"));
    for (int r = 0; r < rows.rowCount(); ++r)
        opening[rows.value(r, 0).toString()] = rows.value(r, 1).toDouble();

    for (int i = 0; i < invoices.size(); ++i) {
        const Invoice &inv = invoices.at(i);
        const std::string name = QStringLiteral("invoice %1 of %2 closing %3")
                                     .arg(inv.code)
                                     .arg(inv.customer, inv.date.toString(Qt::ISODate))
                                     .toStdString();
        const bool hasPrevious = i > 0 && invoices.at(i - 1).customer == inv.customer;
        if (hasPrevious) {
            EXPECT_NE(invoices.at(i - 1).date, inv.date) << "two live invoices: " << name;
        }
        EXPECT_FALSE(inv.kuri == 0 && inv.nyuu == 0 && inv.uri == 0) << "empty " << name;
        EXPECT_EQ(inv.calc, 0) << name;
        EXPECT_EQ(inv.nyuu, paid.value(inv.code)) << name;
        EXPECT_EQ(inv.uri, sold.value(inv.code)) << name;
        const double carried =
            hasPrevious ? invoices.at(i - 1).balance() : opening.value(inv.customer);
        EXPECT_EQ(inv.kuri, carried) << name;
    }
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T11V WHERE T11_SDATE <= :h "
                                   "and (T11_SYSEIF = 1 or T11_T40_CODE = 0)"),
                    {{QStringLiteral("h"), Midnight(hiduke)}})
                  .value(0, 0)
                  .toInt(),
              0)
        << "pending lines";
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T20V WHERE T20_DATE <= :h "
                                   "and (T20_SYSEIF = 1 or T20_T40_CODE = 0)"),
                    {{QStringLiteral("h"), Midnight(hiduke)}})
                  .value(0, 0)
                  .toInt(),
              0)
        << "pending payments";
}

} // namespace vornex::test
