// The two billing rules of the customer record: the closing date on which a day is billed
// (GetSeikyubi), checked for every closing day against every day of two years, and the balance
// a customer carries into a period (GetKurikoshi).
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "MasterRecordsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vornex;
using namespace vornex::test;

namespace {

// An independent statement of the rule: a month closes on its closing day, or on its last day
// when it is shorter; a day is billed on the first closing after it or on it.
QDate oracle(int closingDay, const QDate &date) {
    for (QDate d = date;; d = d.addDays(1)) {
        if (d.day() == std::min(closingDay, d.daysInMonth()))
            return d;
    }
}

QString customerCode(int closingDay) {
    return QStringLiteral("%1").arg(closingDay, 4, 10, QLatin1Char('0'));
}

void saveCustomer(const QString &code, int closingDay, std::int64_t openingBalance = 0) {
    TTokuisakiRec rec(QStringLiteral("M10"));
    rec.setCODES(code);
    rec.setNAMES(QStringLiteral("得意先") + code);
    rec.setSIME(closingDay);
    rec.setKURI(openingBalance);
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
}

// Two years, one leap (2024) and one common (2023), and two year ends.
const QDate kFirstDay(2023, 1, 1);
const QDate kLastDay(2024, 12, 31);

TEST(ClosingDateRule, EveryClosingDayOnEveryDayOfTwoYears) {
    for (int closingDay = 1; closingDay <= 31; ++closingDay) {
        for (QDate d = kFirstDay; d <= kLastDay; d = d.addDays(1)) {
            ASSERT_EQ(TTokuisakiRec::SeikyubiOf(closingDay, d), oracle(closingDay, d))
                << "closing day " << closingDay << " on " << d.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(ClosingDateRule, ClosingDaysOutsideTheMonthCountAsItsEnd) {
    for (const int closingDay : {0, -1, 32, 99}) {
        for (QDate d = QDate(2024, 1, 25); d <= QDate(2024, 3, 5); d = d.addDays(1)) {
            ASSERT_EQ(TTokuisakiRec::SeikyubiOf(closingDay, d), oracle(31, d))
                << closingDay << " " << d.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_EQ(TTokuisakiRec::SeikyubiOf(20, QDate()), QDate());
}

TEST(GetSeikyubi, EveryStoredClosingDayOnEveryDayOfTwoYears) {
    TestDataModule t;
    for (int closingDay = 1; closingDay <= 31; ++closingDay)
        saveCustomer(customerCode(closingDay), closingDay);
    TTokuisakiRec rec(QStringLiteral("M10"));
    // One transaction for all look-ups: a statement outside one commits on its own, which
    // costs a disk write each time.
    db::TransactionGuard reads(DM->FDTransaction1);
    for (int closingDay = 1; closingDay <= 31; ++closingDay) {
        const QString code = customerCode(closingDay);
        for (QDate d = kFirstDay; d <= kLastDay; d = d.addDays(1)) {
            ASSERT_EQ(rec.GetSeikyubi(code, d), oracle(closingDay, d))
                << "closing day " << closingDay << " on " << d.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(GetSeikyubi, TheExamplesOfTheRule) {
    TestDataModule t;
    saveCustomer(QStringLiteral("0020"), 20);
    saveCustomer(QStringLiteral("0030"), 30);
    saveCustomer(QStringLiteral("0031"), 31);
    // A stored closing day above 31 (an older row) means the month's end.
    Exec(QStringLiteral("INSERT INTO M10 (M10_CODE, M10_SIME) VALUES ('0099', 99)"));
    struct Case {
        const char *customer;
        QDate date;
        QDate billed;
    };
    const Case cases[] = {
        {"0020", QDate(2024, 5, 20), QDate(2024, 5, 20)},
        {"0020", QDate(2024, 5, 21), QDate(2024, 6, 20)},
        {"0020", QDate(2024, 12, 25), QDate(2025, 1, 20)},
        {"0031", QDate(2024, 2, 10), QDate(2024, 2, 29)},
        {"0031", QDate(2023, 2, 10), QDate(2023, 2, 28)},
        {"0030", QDate(2024, 1, 31), QDate(2024, 2, 29)},
        {"0030", QDate(2023, 1, 31), QDate(2023, 2, 28)},
        {"0030", QDate(2024, 12, 31), QDate(2025, 1, 30)},
        {"0099", QDate(2024, 4, 3), QDate(2024, 4, 30)},
        // Unknown customers, and codes no customer can have: the date unchanged.
        {"0001", QDate(2024, 5, 21), QDate(2024, 5, 21)},
        {"20", QDate(2024, 5, 21), QDate(2024, 5, 21)},
        {"123456", QDate(2024, 5, 21), QDate(2024, 5, 21)},
        {"①", QDate(2024, 5, 21), QDate(2024, 5, 21)},
        {"0020", QDate(), QDate()},
    };
    TTokuisakiRec rec(QStringLiteral("M10"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " " + c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(rec.GetSeikyubi(QString::fromUtf8(c.customer), c.date), c.billed);
    }
}

TEST(GetSeikyubi, OnlyTheLiveVersionCounts) {
    TestDataModule t;
    saveCustomer(QStringLiteral("0001"), 10);
    saveCustomer(QStringLiteral("0001"), 25); // the live version
    TTokuisakiRec rec(QStringLiteral("M10"));
    EXPECT_EQ(rec.GetSeikyubi(QStringLiteral("0001"), QDate(2024, 5, 11)), QDate(2024, 5, 25));
    {
        db::TransactionGuard del(DM->FDTransaction1);
        rec.Rec_del(QStringLiteral("0001"));
        del.commit();
    }
    EXPECT_EQ(rec.GetSeikyubi(QStringLiteral("0001"), QDate(2024, 5, 11)), QDate(2024, 5, 11));
}

// --- GetKurikoshi ------------------------------------------------------------------------------

void addInvoice(double code, const char *customer, const QDate &date, double kuri, double nyuu,
                double uri, int history = 0) {
    Exec(QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE, T40_KURI, T40_NYUU, "
                        "T40_URI, T40_CALC, T40_PRINT, T40_REPRINT, T40_HISTORY) VALUES (:c, :d, "
                        ":m, :k, :n, :u, 0, 0, 1, :h)"),
         {{"c", code},
          {"d", date},
          {"m", QString::fromUtf8(customer)},
          {"k", kuri},
          {"n", nyuu},
          {"u", uri},
          {"h", history}});
}

TEST(GetKurikoshi, TheLatestEarlierInvoiceOrTheOpeningBalance) {
    TestDataModule t;
    saveCustomer(QStringLiteral("0001"), 20, 7775000);            // opening balance 777.5 yen
    saveCustomer(QStringLiteral("0002"), 20, -12345);             // -1.2345 yen
    addInvoice(1, "0001", QDate(2024, 4, 20), 1000, 300, 500);    // carries 1,200
    addInvoice(2, "0001", QDate(2024, 5, 20), 1200, 1000, 2000);  // carries 2,200
    addInvoice(2, "0001", QDate(2024, 5, 20), 1200, 0, 99999, 1); // an older version of it
    addInvoice(3, "0003", QDate(2024, 5, 20), 0, 0, 5000);        // another customer
    struct Case {
        const char *label;
        const char *customer;
        QDate date;
        double balance;
    };
    const Case cases[] = {
        {"the day after a closing date", "0001", QDate(2024, 5, 21), 2200},
        {"long after", "0001", QDate(2025, 3, 1), 2200},
        {"on the closing date itself: the previous invoice", "0001", QDate(2024, 5, 20), 1200},
        {"between two invoices", "0001", QDate(2024, 4, 21), 1200},
        {"on the first closing date: the opening balance", "0001", QDate(2024, 4, 20), 777.5},
        {"before every invoice", "0001", QDate(2020, 1, 1), 777.5},
        {"a customer without invoices", "0002", QDate(2024, 6, 1), -1.2345},
        {"invoices without a customer", "0003", QDate(2024, 6, 1), 5000},
        {"invoices without a customer, before them", "0003", QDate(2024, 5, 1), 0},
        {"no such customer", "0009", QDate(2024, 6, 1), 0},
        {"a code no customer can have", "123456", QDate(2024, 6, 1), 0},
    };
    TTokuisakiRec rec(QStringLiteral("M10"));
    rec.setNAMES(QStringLiteral("held"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(rec.GetKurikoshi(QString::fromUtf8(c.customer), c.date), c.balance);
    }
    // The look-up of the opening balance uses a record of its own.
    EXPECT_EQ(rec.NAMES(), QStringLiteral("held"));
}

TEST(GetKurikoshi, ReadingTheOpeningBalanceLogsTheCustomerRead) {
    TestDataModule t;
    saveCustomer(QStringLiteral("0001"), 20, 10000);
    ClearActionLog(t);
    TTokuisakiRec rec(QStringLiteral("M10"));
    EXPECT_DOUBLE_EQ(rec.GetKurikoshi(QStringLiteral("0001"), QDate(2024, 6, 1)), 1.0);
    EXPECT_TRUE(ActionLog(t).contains(QStringLiteral(" 得意先M_読込OK[0001]")));
}

} // namespace
