#pragma once

// What the tests of the outstanding balance summary and the customer ledger share: a data module
// on a fresh database with both templates in its report folder and an A4 printer named, customers
// and daily reports saved through the records as the entry screens save them, the windows with
// their preview replaced by a PDF written for pdftotext, and the clerk's keys.

#include "BillingSupport.h"
#include "ClerkInput.h"
#include "DM_Hacyakuchi.h"
#include "RecordingMessageSink.h"
#include "ReportTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace vornex::test {

// A ride of a daily report.
struct Ride {
    QString customer;
    double fare = 0;
    double toll = 0;
    QString ticket = QString();
    QString from = QString();
    QString to = QString();
    QString remark = QString();
};

// A customer (M10) with its closing day, district and opening balance in yen.
inline void SaveCustomer(const QString &code, const QString &name, int closingDay,
                         const QString &district = QString(), double openingYen = 0) {
    TTokuisakiRec rec;
    rec.setCODES(code);
    rec.setNAMES(name);
    rec.setSIME(closingDay);
    rec.setCHIKU(district);
    rec.setKURI(std::int64_t(openingYen * 10000));
    ASSERT_TRUE(rec.RecWrite());
}

// A place (M40), which is also what a customer's district code names.
inline void SavePlace(const QString &code, const QString &name) {
    THacyakuchiRec rec;
    rec.setCODES(code);
    rec.setNAMES(name);
    ASSERT_TRUE(rec.RecWrite());
}

// Daily report `number` of `day` with its rides, as the entry saves it: the header, and each
// ride on the closing date its customer's closing day gives for the day. Committed.
inline void SaveReport(double number, const QDate &day, const QList<Ride> &rides) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNippouHederRec header;
    header.setCODES(number);
    header.setDATES(day);
    header.setMUSENS(QStringLiteral("012"));
    header.setUNNTENNS(QStringLiteral("0012"));
    ASSERT_TRUE(header.RecWrite());
    TTokuisakiRec customers;
    TNippouDetailRec line;
    line.Rec_del(number);
    int no = 0;
    for (const Ride &ride : rides) {
        line.RecRead(0, 0, 0);
        line.setCODES(number);
        line.setNOS(++no);
        line.setM10_CODE(ride.customer);
        line.setSDATE(customers.GetSeikyubi(ride.customer, day));
        line.setAMOUNT(ride.fare);
        line.setKOUSOKU(ride.toll);
        line.setTIKETTO(ride.ticket);
        line.setM40_FNAME(ride.from);
        line.setM40_TNAME(ride.to);
        line.setBIKOU(ride.remark);
        ASSERT_TRUE(line.RecWrite());
    }
    guard.commit();
}

// Payment voucher `number` received on `day`, credited on the closing date the customer's
// closing day gives for it unless `settled` names another.
inline void SavePayment(double number, const QString &customer, const QDate &day, double amount,
                        int kind = 1, const QDate &settled = QDate()) {
    const QDate sdate = settled.isValid() ? settled : TTokuisakiRec().GetSeikyubi(customer, day);
    WritePayment(number, {customer, day, sdate, amount, kind});
}

// The months both screens are tried on. April: customer 0001 (closing at month end, district
// 中央区) rides for 1,000 yen and 0003 (month end, 港区) for 3,000; April is billed. May: 0001
// rides for 5,000 + 800 toll and 3,000, pays a 300 yen fee (kind 7) on the day of the second
// ride and 4,000 in cash on the 20th; 0002 (closing on the 20th, no district) rides for 2,000 on
// the 2nd and 4,000 on the 25th (billed on June 20); 0003 transfers its 3,000 on the 10th.
inline void SaveAprilAndMay() {
    SavePlace(QStringLiteral("0101"), QStringLiteral("中央区"));
    SavePlace(QStringLiteral("0102"), QStringLiteral("港区"));
    SaveCustomer(QStringLiteral("0001"), QStringLiteral("東都物産株式会社"), 31,
                 QStringLiteral("0101"));
    SaveCustomer(QStringLiteral("0002"), QStringLiteral("協和食品合同会社"), 20);
    SaveCustomer(QStringLiteral("0003"), QStringLiteral("丸の内商事"), 31, QStringLiteral("0102"));
    SaveReport(90, {2024, 4, 10}, {{QStringLiteral("0003"), 3000}, {QStringLiteral("0001"), 1000}});
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann({2024, 4, 30}));
    SaveReport(101, {2024, 5, 2},
               {{QStringLiteral("0001"), 5000, 800, QStringLiteral("A-101"),
                 QStringLiteral("新宿駅"), QStringLiteral("東京駅"), QStringLiteral("深夜")},
                {QStringLiteral("0002"), 2000}});
    SaveReport(102, {2024, 5, 15}, {{QStringLiteral("0001"), 3000}});
    SaveReport(103, {2024, 5, 25}, {{QStringLiteral("0002"), 4000}});
    SavePayment(201, QStringLiteral("0001"), {2024, 5, 20}, 4000);
    SavePayment(202, QStringLiteral("0003"), {2024, 5, 10}, 3000, 3);
    SavePayment(203, QStringLiteral("0001"), {2024, 5, 15}, 300, 7);
}

// A report window whose preview writes the prepared report to a PDF instead of showing it.
template <class Form> class Printed : public Form {
public:
    QString pdf;
    int previews = 0;
    DataSet printed; // the rows of the last print

protected:
    void PreviewReport() override {
        ++previews;
        this->frxRepo.exportPdf(pdf);
        printed = this->frxRepo.dataSet();
    }
};

// The fixture of the balance screens: the database, both templates, the A4 printer, the
// recording message sink and a folder for the PDFs.
class BalanceScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDir folder(t.folder().path());
        folder.mkpath(QStringLiteral("Report"));
        for (const char *name : {"06MisyuGoukei.fr3", "05TokuisakiMotochou.fr3"}) {
            const QString file = QStringLiteral("Report/") + QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(sourceDir() + QLatin1Char('/') + file, folder.filePath(file)));
        }
        t->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"),
                            QStringLiteral("OfficeA4"));
    }

    QString pdfPath(const QString &name) const {
        return out.filePath(name + QStringLiteral(".pdf"));
    }

    // Shown and active, as the menu shows it.
    static void showActive(QWidget *window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    // The yen amounts at the end of a printed line ("1,234", "-500"), in order.
    static QList<double> amountsOf(const QString &line) {
        static const QRegularExpression amount(QStringLiteral("(?:^| )(-?[\\d,]+)(?= |$)"));
        QList<double> amounts;
        for (auto it = amount.globalMatch(line); it.hasNext();)
            amounts << it.next().captured(1).remove(QLatin1Char(',')).toDouble();
        return amounts;
    }

    TestDataModule t;
    ScopedRecordingSink sink;
    QTemporaryDir out;
};

} // namespace vornex::test
