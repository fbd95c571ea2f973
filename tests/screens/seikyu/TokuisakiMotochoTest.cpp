// The customer ledger as the clerk uses it: the month's rides and payments per customer with the
// balance brought forward and the balance after every row, printed and read back from the PDF;
// the code range and the customer search; one customer's print by a double-click; the date
// memory. And the agreement with the invoices: on a month of demo data saved through the
// records and billed by the outstanding summary, the ledger's closing balance of every customer
// closing at month end is the summary's 請求額, and every customer's is what an independent sum
// of everything dated up to the month's end gives.

#include "TokuisakiMotocho.h"
#include "BalanceScreenSupport.h"
#include "DemoData.h"
#include "MisyukinGoukei.h"

#include <QMap>

namespace vornex::test {
namespace {

class Ledger : public Printed<TTokuisakiMotochoForm> {
public:
    QString chosen; // the customer chosen in the search list
    int searches = 0;

protected:
    QString ChooseCustomer() override {
        ++searches;
        return chosen;
    }
};

class TokuisakiMotochoTest : public BalanceScreenTest {
protected:
    void SetUp() override {
        BalanceScreenTest::SetUp();
        form.pdf = pdfPath(QStringLiteral("ledger"));
    }

    void show() { showActive(&form); }
    // A code typed into a code box, then Enter to leave it.
    static void typeCode(QLineEdit *box, const QString &code) {
        typeInto(box, code);
        pressKey(Qt::Key_Return);
    }
    QStringList customersListed() const {
        QStringList codes;
        for (const QStringList &row : form.DataModel1->rows()) {
            if (!codes.contains(row.at(0)))
                codes << row.at(0);
        }
        return codes;
    }

    Ledger form;
};

TEST_F(TokuisakiMotochoTest, ListsEachCustomersMonthWithItsBalanceAndPrintsIt) {
    SaveAprilAndMay();
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann({2024, 5, 31}));
    TBaseForm::SaveHiduke({2024, 5, 1});
    show();

    EXPECT_EQ(form.YMHiduke->date(), QDate(2024, 5, 1));
    EXPECT_EQ(form.Edit5->text(), QStringLiteral("0001"));
    EXPECT_EQ(form.Edit7->text(), QStringLiteral("9999"));
    EXPECT_FALSE(form.SumGrid->isVisible());
    const QString name1 = QStringLiteral("東都物産株式会社");
    const QString name2 = QStringLiteral("協和食品合同会社");
    const QString name3 = QStringLiteral("丸の内商事");
    EXPECT_EQ(form.DataModel1->rows(),
              (QList<QStringList>{
                  {"0001", name1, "", "", "前月繰越", "", "", "", "", "", "1,000", ""},
                  {"0001", name1, "05/02", "101", "", "A-101", "新宿駅", "東京駅", "5,000", "800",
                   "6,800", "深夜"},
                  // a ride before a payment of the same day; a fee (kind 7) names no kind
                  {"0001", name1, "05/15", "102", "", "", "", "", "3,000", "0", "9,800", ""},
                  {"0001", name1, "05/15", "203", "", "", "", "", "300", "0", "9,500", ""},
                  {"0001", name1, "05/20", "201", "現金", "", "", "", "4,000", "0", "5,500", ""},
                  {"0002", name2, "", "", "前月繰越", "", "", "", "", "", "0", ""},
                  {"0002", name2, "05/02", "101", "", "", "", "", "2,000", "0", "2,000", ""},
                  {"0002", name2, "05/25", "103", "", "", "", "", "4,000", "0", "6,000", ""},
                  {"0003", name3, "", "", "前月繰越", "", "", "", "", "", "3,000", ""},
                  {"0003", name3, "05/10", "202", "振込", "", "", "", "3,000", "0", "0", ""},
              }));

    pressKey(Qt::Key_F8);
    ASSERT_EQ(form.previews, 1);
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(form.frxRepo.name(), QStringLiteral("得意先元帳(2024年05月分[0001～9999])"));
    const QStringList lines = reporting::test::pdfLines(form.pdf);
    for (const char *expected : {
             "得意先元帳",
             "0001 東都物産株式会社",
             "前月繰越 1,000",
             "05/02 101 A-101 新宿駅 東京駅 深夜 5,000 800 6,800",
             "05/15 102 3,000 9,800",
             "05/15 203 300 9,500",
             "05/20 201 現金 4,000 5,500",
             "当月計 8,000 800 4,300 5,500",
             "0002 協和食品合同会社",
             "05/25 103 4,000 6,000",
             "当月計 6,000 0 0 6,000",
             "05/10 202 振込 3,000 0",
             "当月計 0 0 3,000 0",
             "1/1",
         })
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("合計（3 件）")).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("合計（3 件）"))
                    .first()
                    .endsWith(QStringLiteral("14,000 800 7,300 11,500")));
    EXPECT_TRUE(form.YMHiduke->hasFocus());
}

TEST_F(TokuisakiMotochoTest, TheCodeRangeTheSearchAndOneCustomersPrint) {
    SaveAprilAndMay();
    TBaseForm::SaveHiduke({2024, 5, 1});
    show();
    EXPECT_EQ(customersListed(), (QStringList{"0001", "0002", "0003"}));

    typeCode(form.Edit7, QStringLiteral("0001"));
    EXPECT_EQ(customersListed(), QStringList{"0001"});
    typeCode(form.Edit5, QString());
    typeCode(form.Edit7, QStringLiteral("0002"));
    EXPECT_EQ(customersListed(), (QStringList{"0001", "0002"})) << "an empty first code: lowest";

    form.chosen.clear();
    form.SpeedButton1->click();
    EXPECT_EQ(form.Edit7->text(), QStringLiteral("0002")) << "nothing chosen";
    form.chosen = QStringLiteral("0003");
    form.SpeedButton1->click();
    EXPECT_EQ(form.searches, 2);
    EXPECT_EQ(form.Edit5->text(), QStringLiteral("0003"));
    EXPECT_EQ(form.Edit7->text(), QStringLiteral("0003"));
    EXPECT_EQ(customersListed(), QStringList{"0003"});

    // A double-click on a row prints that row's customer.
    typeCode(form.Edit5, QStringLiteral("0001"));
    typeCode(form.Edit7, QStringLiteral("9999"));
    const int row = int(form.DataModel1->rows().size()) - 4; // a ride of 0002
    ASSERT_EQ(form.DataModel1->text(row, 0), QStringLiteral("0002"));
    const QRect cell = form.DataList1->visualRect(form.DataModel1->index(row, 1));
    QTest::mouseClick(form.DataList1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form.DataList1->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(form.previews, 1);
    EXPECT_EQ(form.frxRepo.name(), QStringLiteral("得意先元帳(2024年05月分[0002])"));
    EXPECT_EQ(form.printed.rowCount(), 3);
    const QStringList lines = reporting::test::pdfLines(form.pdf);
    EXPECT_TRUE(lines.contains(QStringLiteral("0002 協和食品合同会社")));
    EXPECT_TRUE(lines.filter(QStringLiteral("東都物産")).isEmpty());
}

TEST_F(TokuisakiMotochoTest, AMonthWithoutRowsHasNothingToPrintAndTheMonthIsRemembered) {
    SaveAprilAndMay();
    TBaseForm::SaveHiduke({2024, 3, 1});
    show();
    EXPECT_TRUE(form.DataModel1->rows().isEmpty());
    pressKey(Qt::Key_F8);
    EXPECT_EQ(form.previews, 0);
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown.first().text, QStringLiteral("印刷するデータがありません"));

    form.YMHiduke->setFocus();
    form.YMHiduke->setDate({2024, 6, 1});
    pressKey(Qt::Key_Return);
    // June: only what May left, 0002's ride of the 25th billed on June 20 is dated in May.
    EXPECT_EQ(
        form.DataModel1->rows(),
        (QList<QStringList>{
            {"0001", "東都物産株式会社", "", "", "前月繰越", "", "", "", "", "", "5,500", ""},
            {"0002", "協和食品合同会社", "", "", "前月繰越", "", "", "", "", "", "6,000", ""}}));
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(TBaseForm::LoadHiduke(), QDate(2024, 6, 1));
}

// --- The ledger and the invoices ---------------------------------------------------------------

class LedgerAgreementTest : public BalanceScreenTest {
protected:
    // What each customer owes at the end of `day` counting everything dated up to it: the
    // opening balance, the rides by their report's date, the payments by the day received.
    static QMap<QString, double> owedAtEndOf(const QDate &day) {
        const DataSet rows = Query(
            QStringLiteral(
                "SELECT M10_CODE, COALESCE(M10_KURI, 0)"
                " + COALESCE((SELECT SUM(T11_AMOUNT + T11_KOUSOKU) FROM T11V JOIN T10V"
                "   ON T10_CODE = T11_CODE WHERE T11_M10_CODE = M10_CODE AND T10_DATE <= :d), 0)"
                " - COALESCE((SELECT SUM(T20_AMOUNT) FROM T20V"
                "   WHERE T20_M10_CODE = M10_CODE AND T20_DATE <= :d), 0) FROM M10V"),
            {{QStringLiteral("d"), Midnight(day)}});
        QMap<QString, double> owed;
        for (int r = 0; r < rows.rowCount(); ++r)
            owed.insert(rows.value(r, 0).toString(), rows.value(r, 1).toDouble());
        return owed;
    }

    // The summary's 請求額 of the invoices closing on the month's last day, from its PDF.
    QMap<QString, double> summaryAtMonthEnd(const QDate &monthEnd) {
        Printed<TMisyukinGoukeiForm> summary;
        summary.pdf = pdfPath(QStringLiteral("summary"));
        TBaseForm::SaveHiduke(monthEnd);
        showActive(&summary);
        pressKey(Qt::Key_F8);
        EXPECT_EQ(summary.previews, 1);
        const QRegularExpression row(QStringLiteral("^%1日締 (\\d{4}) ").arg(monthEnd.day()));
        QMap<QString, double> billed;
        for (const QString &line : reporting::test::pdfLines(summary.pdf)) {
            const auto match = row.match(line);
            if (match.hasMatch()) {
                const QList<double> amounts = amountsOf(line);
                billed.insert(match.captured(1), amounts.at(amounts.size() - 2));
            }
        }
        summary.close();
        return billed;
    }

    // Each customer's balance at the month's end from the ledger's PDF: the balance of its
    // "当月計" line, or its brought-forward balance when the month moved nothing.
    QMap<QString, double> ledgerClosing(const QDate &month) {
        Ledger ledger;
        ledger.pdf = pdfPath(QStringLiteral("ledger"));
        TBaseForm::SaveHiduke(month);
        showActive(&ledger);
        pressKey(Qt::Key_F8);
        EXPECT_EQ(ledger.previews, 1);
        const QRegularExpression header(QStringLiteral("^(\\d{4}) \\S"));
        QMap<QString, double> closing;
        QString customer;
        for (const QString &line : reporting::test::pdfLines(ledger.pdf)) {
            const auto match = header.match(line);
            if (match.hasMatch())
                customer = match.captured(1);
            else if (line.startsWith(QStringLiteral("当月計")) ||
                     line.startsWith(QStringLiteral("前月繰越")))
                closing.insert(customer, amountsOf(line).last());
        }
        ledger.close();
        return closing;
    }
};

TEST_F(LedgerAgreementTest, TheClosingBalanceOfAMonthEndCustomerIsTheSummarysAmountBilled) {
    demo::DemoPlan plan;
    plan.vehicles = 2;
    plan.firstMonth = QDate(2024, 5, 1);
    plan.months = 2;
    const demo::DemoCounts counts = demo::GenerateDemoData(plan);
    ASSERT_GT(counts.payments, 0);

    for (const QDate &monthEnd : {QDate(2024, 5, 31), QDate(2024, 6, 30)}) {
        SCOPED_TRACE(monthEnd.toString(Qt::ISODate).toStdString());
        const QMap<QString, double> billed = summaryAtMonthEnd(monthEnd);
        const QMap<QString, double> closing =
            ledgerClosing(QDate(monthEnd.year(), monthEnd.month(), 1));
        ASSERT_FALSE(billed.isEmpty());
        for (auto it = billed.cbegin(); it != billed.cend(); ++it)
            EXPECT_EQ(closing.value(it.key()), it.value()) << "customer " << it.key().toStdString();

        // Every customer, whatever its closing day: what it owes at the month's end.
        const QMap<QString, double> owed = owedAtEndOf(monthEnd);
        for (auto it = owed.cbegin(); it != owed.cend(); ++it)
            EXPECT_EQ(closing.value(it.key()), it.value()) << "customer " << it.key().toStdString();
    }
}

} // namespace
} // namespace vornex::test
