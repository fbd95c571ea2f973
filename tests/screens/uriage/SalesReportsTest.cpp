// The sales reports as the manager uses them: the drivers' ranking and the vehicles' monthly
// report of May 2024 on a small month with known answers (a tie in the ranking, a driver without
// reports, a driver and a radio number missing from the masters, a vehicle that drove no
// kilometre and one without fuel, an edited report, reports just outside the month), the totals
// rows and the printed subtotals computed from summed columns, the chart beside the ranking, the
// prints read back from the PDF with pdftotext and the CSV export of the preview.

#include "SyaryoUriRepo.h"
#include "UntenUriJyuni.h"

#include "BalanceScreenSupport.h"
#include "DM_Busyo.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Untensya.h"
#include "DemoData.h"
#include "Formats.h"
#include "Sjis.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QHeaderView>
#include <QSplitter>

namespace vornex::test {
namespace {

// One daily report: who drove which vehicle, the takings (tax counts of 10 yen each) and the
// running figures.
struct Day {
    double number;
    QDate day;
    QString driver;
    QString radio;
    double cash, charged, taxCount, toll;
    double distance, occupied, rides, passengers, fuel;
};

void SaveDay(const Day &d) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TNippouHederRec h;
    h.setCODES(d.number);
    h.setDATES(d.day);
    h.setUNNTENNS(d.driver);
    h.setMUSENS(d.radio);
    h.setGENSYUU(d.cash);
    h.setMISYUU(d.charged);
    h.setGOUKEI(d.cash + d.charged);
    h.setZEI_CNT(d.taxCount);
    h.setZEI(0);
    h.setKOUSOKU(d.toll);
    h.setSOUKOU(d.distance);
    h.setJISYA(d.occupied);
    h.setJOSYA_CNT(d.rides);
    h.setJO_NINNZUU(d.passengers);
    h.setNENRYOUs(d.fuel);
    ASSERT_TRUE(h.RecWrite());
    guard.commit();
}

template <class Rec> void SaveMaster(const QString &code, const QString &name) {
    Rec rec;
    rec.setCODES(code);
    rec.setNAMES(name);
    ASSERT_TRUE(rec.RecWrite());
}

void SaveVehicle(const QString &radio, const QString &department) {
    TMusenRec rec;
    rec.setMUSEN(radio);
    rec.setSYARYOU(QStringLiteral("1") + radio);
    rec.setBUSYO(department);
    ASSERT_TRUE(rec.RecWrite());
}

// May 2024. Drivers 0001 山田太郎 (300,000 cash in two reports, one edited), 0002 佐藤花子
// (250,000 + 60,000 charged: first), 0003 鈴木一郎 and 0009 (not in the driver master) with
// 200,000 each (a tie), 0004 高橋次郎 with reports on 30 April and 1 June only. Vehicles 001
// (本社営業所) two days, 002 (北営業所) no kilometre and no fuel, 003 (本社営業所) no fuel, 099
// not in the vehicle master.
void SaveMay() {
    SaveMaster<TBusyoRec>(QStringLiteral("01"), QStringLiteral("本社営業所"));
    SaveMaster<TBusyoRec>(QStringLiteral("02"), QStringLiteral("北営業所"));
    SaveMaster<TUntensyaRec>(QStringLiteral("0001"), QStringLiteral("山田太郎"));
    SaveMaster<TUntensyaRec>(QStringLiteral("0002"), QStringLiteral("佐藤花子"));
    SaveMaster<TUntensyaRec>(QStringLiteral("0003"), QStringLiteral("鈴木一郎"));
    SaveMaster<TUntensyaRec>(QStringLiteral("0004"), QStringLiteral("高橋次郎"));
    SaveVehicle(QStringLiteral("001"), QStringLiteral("01"));
    SaveVehicle(QStringLiteral("002"), QStringLiteral("02"));
    SaveVehicle(QStringLiteral("003"), QStringLiteral("01"));
    // The first version of report 1, replaced by its edit below.
    SaveDay({1, {2024, 5, 1}, "0001", "001", 50000, 0, 450, 0, 90, 50, 5, 5, 10});
    SaveDay({1, {2024, 5, 1}, "0001", "001", 200000, 0, 1800, 0, 300, 180, 20, 30, 40});
    SaveDay({2, {2024, 5, 31}, "0001", "001", 100000, 0, 900, 1200, 200, 120, 10, 12, 25.5});
    SaveDay({3, {2024, 5, 10}, "0002", "002", 250000, 60000, 2800, 2500, 0, 0, 0, 0, 0});
    SaveDay({4, {2024, 5, 11}, "0003", "003", 150000, 50000, 1818, 0, 410, 205, 25, 31, 0});
    SaveDay({5, {2024, 5, 12}, "0009", "099", 100000, 100000, 1818, 800, 250, 100, 15, 15, 30});
    SaveDay({6, {2024, 4, 30}, "0004", "001", 999999, 0, 0, 0, 999, 999, 9, 9, 9});
    SaveDay({7, {2024, 6, 1}, "0004", "002", 888888, 0, 0, 0, 888, 888, 8, 8, 8});
}

class SalesReportsTest : public BalanceScreenTest {
protected:
    void SetUp() override {
        BalanceScreenTest::SetUp();
        const QDir folder(t.folder().path());
        for (const char *name : {"03UntenUriJyuni.fr3", "04SyaryoUri.fr3"}) {
            const QString file = QStringLiteral("Report/") + QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(sourceDir() + QLatin1Char('/') + file, folder.filePath(file)));
        }
        ranking.pdf = pdfPath(QStringLiteral("ranking"));
        vehicles.pdf = pdfPath(QStringLiteral("vehicles"));
    }

    // The picker set to `month`, then Enter to leave it.
    static void chooseMonth(QDateEdit *picker, const QDate &month) {
        picker->setFocus();
        picker->setDate(month);
        pressKey(Qt::Key_Return);
    }

    static QStringList pdfMisses(const QString &pdf, const QStringList &expected) {
        const QStringList lines = reporting::test::pdfLines(pdf);
        QStringList misses;
        for (const QString &line : expected)
            if (!lines.contains(line))
                misses << line;
        if (!misses.isEmpty())
            misses << QStringLiteral("--- printed:") << lines;
        return misses;
    }

    Printed<TUntenUriJyuniForm> ranking;
    Printed<TSyaryoUriRepoForm> vehicles;
};

const QList<QStringList> kRanking = {
    {"1", "0002", "佐藤花子", "250,000", "60,000", "282,000", "28,000", "310,000", "2,500"},
    {"2", "0001", "山田太郎", "300,000", "0", "273,000", "27,000", "300,000", "1,200"},
    {"3", "0003", "鈴木一郎", "150,000", "50,000", "181,820", "18,180", "200,000", "0"},
    {"4", "0009", "", "100,000", "100,000", "181,820", "18,180", "200,000", "800"},
};

TEST_F(SalesReportsTest, TheRankingOrdersTheDriversByCashAndChargedTakingsWithItsTotals) {
    SaveMay();
    TBaseForm::SaveHiduke({2024, 5, 20});
    showActive(&ranking);

    EXPECT_EQ(ranking.YMHiduke->date(), QDate(2024, 5, 20));
    EXPECT_EQ(ranking.DataModel1->rows(), kRanking)
        << "310,000 before 300,000; the tie of 200,000 in code order; no row for 0004";
    EXPECT_EQ(ranking.SumModel->rows(),
              (QList<QStringList>{{"", "", "合計", "800,000", "210,000", "918,640", "91,360",
                                   "1,010,000", "4,500"}}));

    // The chart beside the list: the same cash and charged takings, the first at the top (the
    // last category of the axis).
    EXPECT_EQ(ranking.ChartDrivers->categories(),
              (QStringList{"4 0009", "3 鈴木一郎", "2 山田太郎", "1 佐藤花子"}));
    QList<qreal> cash, charged;
    for (int i = 0; i < ranking.GensyuuBars->count(); ++i) {
        cash << ranking.GensyuuBars->at(i);
        charged << ranking.MisyuuBars->at(i);
    }
    EXPECT_EQ(cash, (QList<qreal>{100000, 150000, 300000, 250000}));
    EXPECT_EQ(charged, (QList<qreal>{100000, 50000, 0, 60000}));
    EXPECT_TRUE(ranking.ChartView1->isVisible());
    EXPECT_GT(ranking.ChartView1->width(), 200);

    pressKey(Qt::Key_F8);
    ASSERT_EQ(ranking.previews, 1);
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(ranking.frxRepo.name(), QStringLiteral("運転者別売上順位表(2024年05月)"));
    const QStringList misses = pdfMisses(
        ranking.pdf,
        {"運転者別売上順位表", "1 0002 佐藤花子 250,000 60,000 282,000 28,000 310,000 2,500",
         "2 0001 山田太郎 300,000 0 273,000 27,000 300,000 1,200",
         "3 0003 鈴木一郎 150,000 50,000 181,820 18,180 200,000 0",
         "4 0009 100,000 100,000 181,820 18,180 200,000 800",
         "合計（4 名） 800,000 210,000 918,640 91,360 1,010,000 4,500", "Page : 1"});
    EXPECT_TRUE(misses.isEmpty()) << misses.join('\n').toStdString();
    EXPECT_EQ(reporting::test::pdfLines(ranking.pdf).filter(QStringLiteral(" 2024年05月 ")).size(),
              1);
    EXPECT_TRUE(ranking.YMHiduke->hasFocus());
    EXPECT_TRUE(ranking.PrintBtn->isEnabled());

    // The preview's CSV: the same rows, tab-separated, in Shift-JIS.
    const QString csv = out.filePath(QStringLiteral("ranking.csv"));
    ranking.frxRepo.exportCsv(csv);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = fromSjis(file.readAll());
    EXPECT_TRUE(text.contains(
        QStringLiteral("1\t0002\t佐藤花子\t250,000\t60,000\t282,000\t28,000\t310,000\t2,500")))
        << text.toStdString();

    // The month is remembered when the window closes.
    chooseMonth(ranking.YMHiduke, {2024, 4, 3});
    EXPECT_EQ(ranking.DataModel1->rows(),
              (QList<QStringList>{
                  {"1", "0004", "高橋次郎", "999,999", "0", "999,999", "0", "999,999", "0"}}));
    ranking.close();
    EXPECT_EQ(TBaseForm::LoadHiduke(), QDate(2024, 4, 3));
}

const QList<QStringList> kVehicles = {
    {"001", "2", "500", "300", "200", "60.0", "30", "42", "273,000", "65.5", "250", "15", "21",
     "136,500", "600", "4,580", "7.6"},
    {"002", "1", "0", "0", "0", "0.0", "0", "0", "282,000", "0.0", "0", "0", "0", "282,000", "0",
     "0", "0.0"},
    {"003", "1", "410", "205", "205", "50.0", "25", "31", "181,820", "0.0", "410", "25", "31",
     "181,820", "488", "0", "0.0"},
    {"099", "1", "250", "100", "150", "40.0", "15", "15", "181,820", "30.0", "250", "15", "15",
     "181,820", "800", "6,667", "8.3"},
};

TEST_F(SalesReportsTest, TheVehicleReportDividesSummedColumnsInItsTotalsAndSubtotals) {
    SaveMay();
    TBaseForm::SaveHiduke({2024, 5, 1});
    showActive(&vehicles);

    EXPECT_EQ(vehicles.DataModel1->rows(), kVehicles)
        << "a vehicle without distance or fuel has ratios of 0";
    // 1,160 km over 5 days is 232 a day, not the mean 227.5 of the rows; revenue per km and per
    // litre from the revenue without tax.
    EXPECT_EQ(
        vehicles.SumModel->rows(),
        (QList<QStringList>{{"合計", "5", "1,160", "605", "555", "52.2", "70", "88", "918,640",
                             "95.5", "232", "14", "18", "183,728", "792", "9,619", "12.1"}}));

    pressKey(Qt::Key_F8);
    ASSERT_EQ(vehicles.previews, 1);
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(vehicles.frxRepo.name(), QStringLiteral("車両別売上月報(2024年05月分)"));
    // By department: the radio number the vehicle master lacks first, then 01 and 02.
    const QStringList misses =
        pdfMisses(vehicles.pdf,
                  {"車両別売上月報", "【:】",
                   "099 1 250 100 150 40.0 15 15 181,820 30.0 250 15 15 181,820 800 6,667 8.3",
                   "小計 1 250 100 150 40.0 15 15 181,820 30.0 250 15 15 181,820 727 6,061 8.3",
                   "【01:本社営業所】",
                   "001 2 500 300 200 60.0 30 42 273,000 65.5 250 15 21 136,500 600 4,580 7.6",
                   "003 1 410 205 205 50.0 25 31 181,820 0.0 410 25 31 181,820 488 0 0.0",
                   "小計 3 910 505 405 55.5 55 73 454,820 65.5 303 18 24 151,607 500 6,944 13.9",
                   "【02:北営業所】", "002 1 0 0 0 0.0 0 0 282,000 0.0 0 0 0 282,000 0 0 0.0",
                   "小計 1 0 0 0 0.0 0 0 282,000 0.0 0 0 0 282,000 0 0 0.0",
                   "合計 5 1,160 605 555 52.2 70 88 918,640 95.5 232 14 18 183,728 792 9,619 12.1",
                   "Page : 1"});
    EXPECT_TRUE(misses.isEmpty()) << misses.join('\n').toStdString();
    const QStringList lines = reporting::test::pdfLines(vehicles.pdf);
    EXPECT_EQ(lines.filter(QStringLiteral(" 2024年05月分 ")).size(), 1);
    EXPECT_LT(lines.indexOf(QStringLiteral("【:】")),
              lines.indexOf(QStringLiteral("【01:本社営業所】")));
    EXPECT_LT(lines.indexOf(QStringLiteral("【01:本社営業所】")),
              lines.indexOf(QStringLiteral("【02:北営業所】")));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("inf"), Qt::CaseInsensitive));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    // The list keeps radio-number order after the print.
    EXPECT_EQ(vehicles.DataModel1->rows(), kVehicles);

    const QString csv = out.filePath(QStringLiteral("vehicles.csv"));
    vehicles.frxRepo.exportCsv(csv);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fromSjis(file.readAll())
                    .contains(QStringLiteral("小計\t3\t910\t505\t405\t55.5\t55\t73\t454,820")));
}

// A month of the demo data: every driver and every vehicle of the list is printed with the
// list's own figures, and the totals are those of the month's reports.
TEST_F(SalesReportsTest, ADemoMonthPrintsEveryRowOfBothListsAndTotalsTheMonthsReports) {
    demo::DemoPlan plan;
    plan.vehicles = 3;
    plan.firstMonth = QDate(2024, 5, 1);
    ASSERT_GT(demo::GenerateDemoData(plan).reports, 0);
    TBaseForm::SaveHiduke({2024, 5, 1});
    const DataSet month =
        Query(QStringLiteral("SELECT count(*), sum(T10_GENSYUU), sum(T10_SOUKOU), "
                             "sum(T10_GOUKEI-T10_ZEI) FROM T10V "
                             "WHERE T10_DATE BETWEEN :From AND :To"),
              {{QStringLiteral("From"), Midnight({2024, 5, 1})},
               {QStringLiteral("To"), Midnight({2024, 5, 31})}});
    const auto yen = [](const Value &v) {
        return reporting::FormatFloat("###,###,##0", v.toDouble());
    };

    showActive(&ranking);
    ASSERT_GT(ranking.DataModel1->rowCount(), 1);
    ASSERT_EQ(ranking.SumModel->rows().size(), 1);
    EXPECT_EQ(ranking.SumModel->rows().first().at(3), yen(month.value(0, 1)));
    pressKey(Qt::Key_F8);
    ASSERT_EQ(ranking.previews, 1);
    QStringList expected;
    for (QStringList row : ranking.DataModel1->rows()) {
        row.removeAll(QString()); // a driver without a name
        expected << row.join(QLatin1Char(' '));
    }
    QStringList misses = pdfMisses(ranking.pdf, expected);
    EXPECT_TRUE(misses.isEmpty()) << misses.join('\n').toStdString();
    ranking.close();

    showActive(&vehicles);
    ASSERT_GT(vehicles.DataModel1->rowCount(), 1);
    const QStringList totals = vehicles.SumModel->rows().first();
    EXPECT_EQ(totals.at(1), yen(month.value(0, 0)));
    EXPECT_EQ(totals.at(2), yen(month.value(0, 2)));
    EXPECT_EQ(totals.at(8), yen(month.value(0, 3)));
    pressKey(Qt::Key_F8);
    ASSERT_EQ(vehicles.previews, 1);
    expected.clear();
    for (const QStringList &row : vehicles.DataModel1->rows())
        expected << row.join(QLatin1Char(' '));
    expected << totals.join(QLatin1Char(' '));
    misses = pdfMisses(vehicles.pdf, expected);
    EXPECT_TRUE(misses.isEmpty()) << misses.join('\n').toStdString();
}

TEST_F(SalesReportsTest, AMonthWithoutReportsShowsZeroTotalsAndHasNothingToPrint) {
    SaveMay();
    TBaseForm::SaveHiduke({2024, 7, 1});
    const struct {
        TBaseReportForm *form;
        QStringList sums;
    } cases[] = {
        {&ranking, {"", "", "合計", "0", "0", "0", "0", "0", "0"}},
        {&vehicles,
         {"合計", "0", "0", "0", "0", "0.0", "0", "0", "0", "0.0", "0", "0", "0", "0", "0", "0",
          "0.0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form->windowTitle().toStdString());
        sink->shown.clear();
        showActive(c.form);
        EXPECT_TRUE(c.form->DataModel1->rows().isEmpty());
        EXPECT_EQ(c.form->SumModel->rows(), QList<QStringList>{c.sums});
        pressKey(Qt::Key_F8);
        ASSERT_EQ(sink->shown.size(), 1);
        EXPECT_EQ(sink->shown.first().kind, MessageKind::Information);
        EXPECT_EQ(sink->shown.first().text, QStringLiteral("印刷するデータがありません"));
        EXPECT_TRUE(c.form->PrintBtn->isEnabled());
        c.form->close();
    }
    EXPECT_EQ(ranking.previews + vehicles.previews, 0);
    EXPECT_TRUE(ranking.ChartDrivers->categories().isEmpty());
}

TEST_F(SalesReportsTest, ColumnWidthsComeBackAndARightClickRestoresTheBuiltInOnes) {
    {
        TSyaryoUriRepoForm form;
        showActive(&form);
        EXPECT_EQ(form.DataList1->columnWidth(8), 100);
        form.DataList1->setColumnWidth(8, 140);
        form.close();
    }
    TSyaryoUriRepoForm again;
    showActive(&again);
    EXPECT_EQ(again.DataList1->columnWidth(8), 140);
    EXPECT_EQ(again.SumGrid->columnWidth(8), 140);
    emit again.DataList1->horizontalHeader()->customContextMenuRequested(QPoint(40, 5));
    EXPECT_EQ(again.DataList1->columnWidth(8), 100);
    EXPECT_EQ(again.DataModel1->headerData(16, Qt::Horizontal).toString(),
              QStringLiteral("走行/㍑"));
}

} // namespace
} // namespace vornex::test
