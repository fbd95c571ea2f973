// The payment entry driven by keys: a voucher of three lines stored and shown again, lines kept
// in their places, the invoice a re-saved or deleted voucher was credited on recomputed by the
// next billing run, the checks in their order, amounts that are not amounts, the carry-over
// limit, refused characters and failed writes rolled back with the screen kept, the customer
// look-up and the history of a voucher.

#include "NyukinTestSupport.h"

#include "DM_Seikyusyo.h"
#include "Queries.h"
#include "SeikyuKeisan.h"
#include "TblRec.h"

#include <QClipboard>
#include <QStatusBar>

namespace vornex::test {
namespace {

// The name stored under code 0001. Tests compare the name box with it after the code is looked up.
const QString kCustomer = QStringLiteral("東都物産株式会社");

// The last day of the month `day` falls in, so 10 February 2024 gives 29 February 2024. It serves
// as the expected closing date of customer 0001, whose closing day is 31, in months of every
// length.
QDate monthEnd(const QDate &day) {
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// Each test gets a fresh fixture. The members are built in the order declared and destroyed in
// reverse, so the data module and the message sink exist before the form and outlive it. Keep
// `form` last.
class NyukinFormTest : public ::testing::Test {
protected:
    // Both customers are stored before the form is shown. Customer 0001 closes on day 31 and
    // starts with a balance of 10,000, which the first test reads back as the carry-over; customer
    // 0002 closes on the 20th, so its closing date can fall in the following month.
    void SetUp() override {
        storeCustomer(QStringLiteral("0001"), kCustomer, 31, 10000);
        storeCustomer(QStringLiteral("0002"), QStringLiteral("協和食品合同会社"), 20);
        showActive(form);
    }

    // The kind `kind` chosen in line `line` (1 to 3) with the arrow keys.
    void chooseKind(int line, const QString &kind) {
        // Lines are counted from 1 in the tests, while the form's boxes are indexed from 0.
        QComboBox *box = form.TorihikiCmb.at(line - 1);
        box->setFocus();
        // Home goes to the first entry, so the number of Down presses equals the position of
        // `kind` in the list, whatever was chosen before.
        press(Qt::Key_Home);
        for (int i = 0; i < TE_NyukinForm::KindItems().indexOf(kind); ++i)
            press(Qt::Key_Down);
        // A kind missing from the list gives position -1 and no key press, and it is caught here.
        // The ASSERT leaves only this helper; the calling test runs on with the failure recorded.
        ASSERT_EQ(box->currentText(), kind);
    }
    // The customer code typed and Enter pressed.
    void enterCustomer(const QString &code) {
        // Enter is what starts the customer look-up. A test that wants the code left unresolved
        // types into the box directly.
        type(form.TokuisakiCD, code);
        press(Qt::Key_Return);
    }
    // A kind and an amount in line `line`.
    void fillLine(int line, const QString &kind, const QString &amount) {
        // `amount` is passed as text, so callers can also give amounts the screen must refuse.
        chooseKind(line, kind);
        type(form.Amount.at(line - 1), amount);
    }
    // F2 answered `yes`; the messages shown by it.
    QStringList save(bool yes = true) {
        // Earlier messages are dropped first, so the list returned holds what this F2 caused and
        // nothing older. An accepted save gives the question alone; an entry refused by the checks
        // gives its refusal without the question.
        sink->shown.clear();
        sink->answers = {yes};
        press(Qt::Key_F2);
        return shownTexts(*sink);
    }
    // A new voucher of customer 0001 dated today, one cash line of 5,000 yen, saved through the
    // screen: its number.
    double saveCashVoucher() {
        // Returns 0 when nothing was stored, because value(0) falls back to a default value, so
        // callers check for 0. It takes the first number found and therefore belongs at the start
        // of a test, before other vouchers exist.
        form.NSHiduke->setDate(today);
        enterCustomer(QStringLiteral("0001"));
        fillLine(1, QStringLiteral("現金"), QStringLiteral("5000"));
        EXPECT_EQ(save(), QStringList{kAskSave});
        return vouchersOf(today).value(0);
    }
    // The numbers of the live vouchers dated `day`.
    static QList<double> vouchersOf(const QDate &day) {
        // Column 0 of the search is read as the voucher number. A voucher of three lines is
        // expected to count once, not three times.
        QList<double> numbers;
        const DataSet rows = query::SearchPayments(day.addYears(-2), day.addYears(1), QString());
        for (int r = 0; r < rows.rowCount(); ++r)
            numbers << rows.value(r, 0).toDouble();
        return numbers;
    }
    // F3 with voucher `number` chosen in the payment search.
    void load(double number) {
        // The number is written out in plain digits. The default format of QString::number keeps
        // six significant digits and would turn 1234567 into 1.23457e+06. The scripted form hands
        // this text back as the choice made in the search, so it must be set before F3.
        form.voucher = QString::number(number, 'f', 0);
        press(Qt::Key_F3);
    }
    static void runBilling(const QDate &day) {
        // The run has its own billing object, so it shares nothing with the form except what is in
        // the database. The date passed is the end of the month, which is the closing date of
        // customer 0001.
        TSeikyuKeisan billing;
        billing.SeikyuuDataKeisann(monthEnd(day));
    }

    // Read once per test, so typed dates and expected dates agree even if midnight passes while
    // the test runs.
    const QDate today = QDate::currentDate();
    TestDataModule t;
    ScopedRecordingSink sink;
    ScriptedNyukinForm form;
};

// Follows one voucher through the whole round trip: typed, checked record by record in the
// database, then loaded with F3 and compared with what was typed. The three kinds differ in the
// fields they use, so a field written to the wrong line would show.
TEST_F(NyukinFormTest, AVoucherOfThreeLinesIsStoredAndShownAgainAsTyped) {
    form.NSHiduke->setDate(today);
    // The short code is filled up with zeros to four digits before the customer is read.
    enterCustomer(QStringLiteral("1"));
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0001"));
    EXPECT_EQ(form.TokuisakiNM->text(), kCustomer);
    EXPECT_EQ(form.Keissaibi->date(), monthEnd(today)) << "closing day 31";
    EXPECT_EQ(QApplication::focusWidget(), form.Keissaibi);
    // A code that is found directly must not open the customer search.
    EXPECT_TRUE(form.lookups.isEmpty());

    fillLine(1, QStringLiteral("現金"), QStringLiteral("12000"));
    fillLine(2, QStringLiteral("手形"), QStringLiteral("300000"));
    type(form.Ginkou[1], QStringLiteral("みずなみ銀行"));
    type(form.Tegata[1], QStringLiteral("A-123"));
    type(form.Makibi[1], QStringLiteral("20261231"));
    fillLine(3, QStringLiteral("値引き"), QStringLiteral("500"));
    EXPECT_FALSE(form.Ginkou[2]->isEnabled()) << "a discount has no bank";
    // 12,000 + 300,000 + 500 = 312,500: a discount adds to the total, since it settles part of the
    // debt like the other kinds.
    EXPECT_EQ(form.Goukei->text(), QStringLiteral("312,500"));

    EXPECT_EQ(save(), QStringList{kAskSave});
    const QList<double> vouchers = vouchersOf(today);
    ASSERT_EQ(vouchers.size(), 1);
    const double number = vouchers.first();
    // What each line must hold in the database, in line order. An empty date stands for a line
    // without maturity and equals the invalid date read back.
    const struct {
        int kubun;
        double amount;
        const char *bank;
        const char *bill;
        QDate maturity;
    } expected[] = {{1, 12000, "", "", {}},
                    {4, 300000, "みずなみ銀行", "A-123", {2026, 12, 31}},
                    {5, 500, "", "", {}}}; // 値引き is code 5 though ninth in the list
    for (int line = 1; line <= 3; ++line) {
        SCOPED_TRACE(line);
        const auto stored = storedLine(number, line);
        ASSERT_TRUE(stored);
        const auto &e = expected[line - 1];
        // The record numbers its lines from 0, while storedLine is asked for lines from 1.
        EXPECT_EQ(stored->LINES(), line - 1);
        EXPECT_EQ(stored->DATES(), today);
        EXPECT_EQ(stored->M10_CODE(), QStringLiteral("0001"));
        EXPECT_EQ(stored->SDATE(), monthEnd(today));
        EXPECT_EQ(stored->KUBUN(), e.kubun);
        EXPECT_EQ(stored->AMOUNT(), e.amount);
        EXPECT_EQ(stored->GINKOU(), QString::fromUtf8(e.bank));
        EXPECT_EQ(stored->TEGNO(), QString::fromUtf8(e.bill));
        EXPECT_EQ(stored->MANKBI(), e.maturity);
        EXPECT_EQ(stored->SYSEIF(), 1) << "waits for billing";
        // The text names the operation that wrote the record. Trailing blanks are cut before
        // comparing, so padding does not matter.
        EXPECT_EQ(stored->SYSINFO().trimmed(), QStringLiteral("入金入力で登録"));
    }
    EXPECT_EQ(form.DenNo->text(), QStringLiteral("0")) << "cleared after the save";
    EXPECT_EQ(form.Amount[1]->text(), QStringLiteral("0"));

    // The save has just emptied the screen, so everything compared from here on must come from the
    // database.
    load(number);
    EXPECT_EQ(form.DenNo->text(), QString::number(number, 'f', 0));
    EXPECT_EQ(form.NSHiduke->date(), today);
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0001"));
    EXPECT_EQ(form.TokuisakiNM->text(), kCustomer);
    EXPECT_EQ(form.Keissaibi->date(), monthEnd(today));
    QStringList lines;
    // Each line becomes one string of its five fields, so a failure shows the whole line at once.
    // A maturity box without a date reads as two slashes, which is why the cash line ends in
    // "|||//".
    for (int i = 0; i < 3; ++i)
        lines << QStringList{form.TorihikiCmb[i]->currentText(), form.Amount[i]->text(),
                             form.Ginkou[i]->text(), form.Tegata[i]->text(), form.Makibi[i]->text()}
                     .join(QLatin1Char('|'));
    EXPECT_EQ(lines, (QStringList{"現金|12,000|||//", "手形|300,000|みずなみ銀行|A-123|2026/12/31",
                                  "値引き|500|||//"}));
    EXPECT_EQ(form.Goukei->text(), QStringLiteral("312,500"));
    EXPECT_EQ(form.KurikoshiGaku->text(), QStringLiteral("10,000")) << "the opening balance";
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    // The first figure is the version shown, 0 being the live one, and the second is the number of
    // older versions. A voucher saved once has none.
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴：0/0"));
}

// F3 over typed changes: another voucher is loaded only when the clerk agrees; a screen just
// loaded or cleared asks nothing.
TEST_F(NyukinFormTest, AVoucherChosenWithF3AsksFirstAboutChanges) {
    // The two vouchers differ in customer and amount, so the checks below can tell which one is on
    // screen.
    const double first = saveCashVoucher();
    form.NSHiduke->setDate(today);
    enterCustomer(QStringLiteral("0002"));
    fillLine(1, QStringLiteral("振込"), QStringLiteral("3000"));
    EXPECT_EQ(save(), QStringList{kAskSave});
    const QList<double> numbers = vouchersOf(today);
    ASSERT_EQ(numbers.size(), 2);
    // The search may return the two in either order, so the second voucher is the one that is not
    // `first`.
    const double second = numbers.value(0) == first ? numbers.value(1) : numbers.value(0);
    // The question names the voucher about to be called up, not the one on screen.
    const QString ask = QStringLiteral("入力中の内容は保存されていません\r\n"
                                       "破棄して伝票番号%1の入金伝票を呼び出してもよろしいですか？")
                            .arg(second, 0, 'f', 0);

    // Loaded, nothing typed: no question.
    sink->shown.clear();
    // The save before this cleared the screen, so this load starts with no pending changes.
    load(first);
    EXPECT_TRUE(shownTexts(*sink).isEmpty());
    // This one edit, 5,000 to 7,000, is the unsaved change that both of the following loads have
    // to ask about.
    type(form.Amount.at(0), QStringLiteral("7000"));
    // No: the screen stays as typed.
    sink->shown.clear();
    sink->answers = {false};
    // Answering no keeps the edit pending, so the same load asks the same question again below.
    load(second);
    EXPECT_EQ(shownTexts(*sink), QStringList{ask});
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0001"));
    EXPECT_EQ(form.Amount.at(0)->value(), 7000) << "what was typed stays";
    // Yes: the other voucher.
    sink->shown.clear();
    sink->answers = {true};
    load(second);
    EXPECT_EQ(shownTexts(*sink), QStringList{ask});
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0002"));
    EXPECT_EQ(form.Amount.at(0)->value(), 3000);
    // Agreeing to discard must not save first: the stored line still holds its original 5,000, not
    // the 7,000 typed.
    EXPECT_EQ(storedLine(first, 1)->AMOUNT(), 5000) << "nothing typed was stored";
}

TEST_F(NyukinFormTest, LinesKeepTheirPlaces) {
    const struct {
        const char *name;
        QList<int> filled;
    } cases[] = {{"lines 1 and 3", {1, 3}}, {"lines 2 and 3", {2, 3}}, {"line 3", {3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // F4 empties the screen, so a line filled in the previous case cannot leak into this one.
        press(Qt::Key_F4);
        // Vouchers of earlier cases stay in the database. The new one is found as the number that
        // was not there before the save.
        const QList<double> before = vouchersOf(today);
        form.NSHiduke->setDate(today);
        enterCustomer(QStringLiteral("0002"));
        for (int line : c.filled)
            fillLine(line, QStringLiteral("振込"), QString::number(1000 * line));
        EXPECT_EQ(save(), QStringList{kAskSave});
        double number = 0;
        for (double v : vouchersOf(today))
            if (!before.contains(v))
                number = v;
        // A number of 0 means that no new voucher appeared, and the checks below would have
        // nothing to read.
        ASSERT_NE(number, 0);
        for (int line = 1; line <= 3; ++line) {
            const auto stored = storedLine(number, line);
            // Checked both ways: a filled line must exist and an unfilled one must have no record
            // at all, not a record of 0 yen.
            EXPECT_EQ(bool(stored), c.filled.contains(line)) << "line " << line;
            if (stored) {
                EXPECT_EQ(stored->AMOUNT(), 1000 * line);
            }
        }
        load(number);
        EXPECT_EQ(form.DenNo->text(), QString::number(number, 'f', 0));
        EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0002"));
        // Lines without a record must come back as 0 in their own place on screen.
        for (int line = 1; line <= 3; ++line)
            EXPECT_EQ(form.Amount[line - 1]->value(), c.filled.contains(line) ? 1000 * line : 0);
    }
}

// Follows a single voucher through three billing runs. Saving or deleting only flags the invoice;
// its credited amount changes when billing runs again, so each run comes after the check of the
// flag.
TEST_F(NyukinFormTest, ACreditedVoucherResavedOrDeletedIsCreditedAnewByTheNextBilling) {
    const double number = saveCashVoucher();
    ASSERT_NE(number, 0);
    runBilling(today);
    TSeikyusyoRec invoice;
    // The first run created the invoice. It is found by customer and closing date, and its number
    // is kept for the later reads.
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0001"), monthEnd(today)));
    const double invoiceNumber = invoice.CODES();
    EXPECT_EQ(invoice.NYUU(), 5000);
    // Billing writes the invoice number into the payment line. This link tells which invoice is
    // affected when the voucher changes later.
    EXPECT_EQ(storedLine(number, 1)->T40_CODE(), invoiceNumber);

    // Re-saved with another amount: the invoice is flagged, the line waits again.
    load(number);
    type(form.Amount[0], QStringLiteral("6000"));
    EXPECT_EQ(save(), QStringList{kAskSave});
    const auto resaved = storedLine(number, 1);
    EXPECT_EQ(resaved->AMOUNT(), 6000);
    EXPECT_EQ(resaved->SYSEIF(), 1);
    // The re-saved line waits for billing again yet keeps the number of the invoice it was
    // credited on.
    EXPECT_EQ(resaved->T40_CODE(), invoiceNumber);
    EXPECT_EQ(resaved->SYSINFO().trimmed(), QStringLiteral("入金入力で更新"));
    // The third argument picks the version: 1 is the first one pushed into history, and without it
    // the live line is read.
    EXPECT_EQ(storedLine(number, 1, 1)->AMOUNT(), 5000) << "the old version in history";
    // `invoice` is a copy in memory, so it has to be read again to see what the save or a billing
    // run changed in the database. The 0 asks for the live version.
    ASSERT_TRUE(invoice.RecRead(invoiceNumber, 0));
    EXPECT_TRUE(invoice.CALC());
    runBilling(today);
    ASSERT_TRUE(invoice.RecRead(invoiceNumber, 0));
    EXPECT_EQ(invoice.NYUU(), 6000);
    // The recalculation leaves a note on the invoice with the old and new payment totals.
    EXPECT_TRUE(invoice.SYSINFO().contains(QStringLiteral("入金(5000->6000)")))
        << invoice.SYSINFO().toStdString();

    // Deleted: the invoice is flagged and credits nothing any more.
    load(number);
    sink->shown.clear();
    sink->answers = {true};
    press(Qt::Key_F5);
    EXPECT_EQ(shownTexts(*sink), QStringList{"データを削除してもよろしいですか？"});
    // No live line remains to be billed, so the drop to 0 checked below depends on the invoice
    // being recalculated without it.
    EXPECT_FALSE(storedLine(number, 1));
    EXPECT_TRUE(vouchersOf(today).isEmpty());
    ASSERT_TRUE(invoice.RecRead(invoiceNumber, 0));
    EXPECT_TRUE(invoice.CALC());
    runBilling(today);
    ASSERT_TRUE(invoice.RecRead(invoiceNumber, 0));
    // The earlier 6,000 must disappear entirely; the invoice itself stays and can still be read.
    EXPECT_EQ(invoice.NYUU(), 0);
    EXPECT_TRUE(invoice.SYSINFO().contains(QStringLiteral("入金(6000->0)")))
        << invoice.SYSINFO().toStdString();
}

// Each case leaves one or more faults on screen, and exactly one message must come out, with the
// focus on the box it belongs to. When several checks fail, the message and the focus of the last
// one win.
TEST_F(NyukinFormTest, ChecksRunInOrderAndTheLastFailureSpeaks) {
    // The entry and the expected box are functions, so they run inside the loop: the entry after
    // F4 has emptied the screen, the box after the save has moved the focus.
    const struct {
        const char *name;
        std::function<void()> fill;
        QString message;
        std::function<QWidget *()> focus;
    } cases[] = {
        {"a transfer of 0 on line 2 alone",
         [&] {
             enterCustomer(QStringLiteral("0001"));
             fillLine(2, QStringLiteral("振込"), QStringLiteral("0"));
         },
         QStringLiteral("[必須]入金金額が入力されていません"), [&] { return form.Amount[0]; }},
        {"a kind without amount on line 3, an amount without kind on line 1",
         [&] {
             enterCustomer(QStringLiteral("0001"));
             type(form.Amount[0], QStringLiteral("1000"));
             fillLine(2, QStringLiteral("現金"), QStringLiteral("500"));
             chooseKind(3, QStringLiteral("現金"));
         },
         QStringLiteral("[必須]入金情報(1行目)に誤りがあります"),
         [&] { return form.TorihikiCmb[0]; }},
        {"an amount without any kind",
         [&] {
             enterCustomer(QStringLiteral("0001"));
             type(form.Amount[1], QStringLiteral("800"));
         },
         QStringLiteral("[必須]入金区分が設定されていません"), [&] { return form.TorihikiCmb[0]; }},
        {"a customer code not in the master",
         [&] {
             // The code is typed without Enter and the line is otherwise valid, so the customer is
             // the one thing left to refuse.
             type(form.TokuisakiCD, QStringLiteral("9999"));
             fillLine(1, QStringLiteral("現金"), QStringLiteral("800"));
         },
         QStringLiteral("[必須]得意先コードが正しく設定されていません"),
         [&] { return form.TokuisakiCD; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        press(Qt::Key_F4);
        form.NSHiduke->setDate(today);
        c.fill();
        // Comparing the whole list also proves that the save question was not asked.
        EXPECT_EQ(save(), QStringList{c.message});
        EXPECT_EQ(QApplication::focusWidget(), c.focus());
        EXPECT_TRUE(vouchersOf(today).isEmpty());
    }
}

// Text that cannot be read as an amount or a date must be refused by name and line, never read as
// 0 or cut to a number. The cases cover letters among digits, a number too large, a lone minus
// sign, and a date with month 13 and day 40.
TEST_F(NyukinFormTest, WhatIsNotAnAmountOrADateIsNamedAndNothingIsSaved) {
    const struct {
        int line;
        const char *amount;
        const char *maturity;
        const char *message;
        bool onMaturity;
    } cases[] = {
        {2, "12a3", "", "金額(2行目)には数字だけを入力してください", false},
        {1, "999999999999999", "", "金額(1行目)が扱える範囲を超えています", false},
        {3, "-", "", "金額(3行目)には数字だけを入力してください", false},
        {2, "5000", "20261340", "満期日(2行目)の日付が正しくありません", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        press(Qt::Key_F4);
        form.NSHiduke->setDate(today);
        enterCustomer(QStringLiteral("0001"));
        fillLine(c.line, QStringLiteral("手形"), QString::fromUtf8(c.amount));
        // An empty maturity means that the case is about the amount, and the maturity box is left
        // untouched.
        if (*c.maturity)
            type(form.Makibi[c.line - 1], QString::fromUtf8(c.maturity));
        press(Qt::Key_Tab); // leaving the box keeps what was typed
        EXPECT_EQ(save(), QStringList{QString::fromUtf8(c.message)});
        // The two boxes are of different classes, so one is cast to QWidget to give both branches
        // a common type.
        QWidget *box = c.onMaturity ? static_cast<QWidget *>(form.Makibi[c.line - 1])
                                    : form.Amount[c.line - 1];
        EXPECT_EQ(QApplication::focusWidget(), box);
        // The refused text stays in the box exactly as typed, so the clerk can correct it.
        if (!c.onMaturity) {
            EXPECT_EQ(form.Amount[c.line - 1]->text(), QString::fromUtf8(c.amount));
        }
        EXPECT_TRUE(vouchersOf(today).isEmpty());
    }
}

TEST_F(NyukinFormTest, PaymentDatesOnOrBeforeTheCarryOverLimitAreRefused) {
    // The period is twelve months here. The form is already open, so F4 is pressed to make it take
    // the new setting.
    t->SetCtlNum(QStringLiteral("editblock"), 12);
    press(Qt::Key_F4);
    const QDate back = today.addMonths(-12);
    // The limit is the last day before the month reached by going back. With today 20 May 2025,
    // twelve months back is May 2024 and the limit is 30 April 2024.
    const QDate limit = QDate(back.year(), back.month(), 1).addDays(-1);
    EXPECT_EQ(form.Kurikoshibi, limit);
    const QString refused = QStringLiteral("データ繰越日より前の日付(") +
                            limit.toString(QStringLiteral("yyyy/MM/dd")) +
                            QStringLiteral("以前)は指定できません");
    const QString farAway = QStringLiteral("日付の範囲がシステム日付から大きく離れています");
    // Both ends of the accepted range are tested on the day itself and the day next to it: the
    // limit is refused and the day after it accepted, 49 days ahead is accepted and 50 refused.
    const struct {
        QDate date;
        QStringList shown;
    } cases[] = {{limit, {refused}},
                 {limit.addDays(1), {kAskSave}},
                 {today.addDays(49), {kAskSave}},
                 {today.addDays(50), {farAway}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        // Accepted cases leave their vouchers behind, so the count is compared with the one
        // before, not with a fixed number.
        const qsizetype before = vouchersOf(c.date).size();
        press(Qt::Key_F4);
        form.NSHiduke->setDate(c.date);
        enterCustomer(QStringLiteral("0001"));
        fillLine(1, QStringLiteral("現金"), QStringLiteral("1000"));
        EXPECT_EQ(save(), c.shown);
        EXPECT_EQ(vouchersOf(c.date).size(), before + (c.shown == QStringList{kAskSave} ? 1 : 0));
    }
}

// With no edit period stored, the payment entry keeps the settings dialog's two months, as every
// other screen does.
TEST_F(NyukinFormTest, TheEditPeriodIsTheSettingsDialogsWhenNoneIsStored) {
    press(Qt::Key_F4);
    // With today 20 May 2025, two months back is March and the limit is 28 February 2025.
    const QDate back = today.addMonths(-2);
    EXPECT_EQ(form.Kurikoshibi, QDate(back.year(), back.month(), 1).addDays(-1));
    // The fallback given here is -1, so a result of 2 cannot come from this call's own default.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("editblock"), -1), 2);
    form.NSHiduke->setDate(form.Kurikoshibi);
    enterCustomer(QStringLiteral("0001"));
    fillLine(1, QStringLiteral("現金"), QStringLiteral("1000"));
    // The first twelve characters are the part of the message before the bracketed date. value(0)
    // gives an empty text if no message came, so the check then fails instead of reading past the
    // list.
    EXPECT_EQ(save().value(0).left(12), QStringLiteral("データ繰越日より前の日付"));
    EXPECT_TRUE(vouchersOf(form.Kurikoshibi).isEmpty());
}

// A stored voucher of the closed period is neither saved again nor deleted, whatever date the
// screen shows now; a voucher of the open period cannot be moved into the closed one by a
// delete either. What is judged is the voucher as stored and the date on screen.
TEST_F(NyukinFormTest, TheCarryOverLimitBindsDeletesAndTheStoredDate) {
    t->SetCtlNum(QStringLiteral("editblock"), 2);
    press(Qt::Key_F4);
    const QDate limit = form.Kurikoshibi;
    const QString refused = QStringLiteral("データ繰越日より前の日付(") +
                            limit.toString(QStringLiteral("yyyy/MM/dd")) +
                            QStringLiteral("以前)は指定できません");
    // The limit itself is the last closed day and the day after it the first open one, so the
    // cases sit right on the edge.
    const struct {
        const char *name;
        QDate stored;
        QDate typed; // the payment date typed over it; none: as stored
        int key;
    } cases[] = {
        {"a closed voucher deleted", limit, {}, Qt::Key_F5},
        {"a closed voucher moved to today and deleted", limit, today, Qt::Key_F5},
        {"a closed voucher moved to today and saved", limit, today, Qt::Key_F2},
        {"an open voucher moved into the closed period and deleted", limit.addDays(1), limit,
         Qt::Key_F5},
    };
    // Each case gets its own voucher, 101 to 104, because a refused voucher stays live and must
    // not meet the next case.
    double number = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        // Written straight into the database, since the screen would refuse to create a voucher in
        // the closed period.
        storeLine({number, 1, c.stored, QStringLiteral("0001"), 1, 1000});
        press(Qt::Key_F4);
        load(number);
        // A closed voucher can still be called up and looked at; the limit applies only when it is
        // saved or deleted.
        ASSERT_EQ(form.DenNo->text(), QString::number(number, 'f', 0));
        if (c.typed.isValid()) {
            // The date is typed without Enter, so the F-key pressed next has to take it before the
            // limit is judged.
            form.NSHiduke->setFocus();
            QTest::keyClicks(form.NSHiduke, c.typed.toString(QStringLiteral("yyyyMMdd")));
        }
        sink->shown.clear();
        // Yes is ready as the answer, so the voucher survives because of the limit and not because
        // a question was answered no. The list of messages shows that no question was reached.
        sink->answers = {true};
        press(c.key);
        EXPECT_EQ(shownTexts(*sink), QStringList{refused});
        EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);
        const auto stored = storedLine(number, 1);
        ASSERT_TRUE(stored) << "still live";
        // The date typed over the stored one must not have been written either.
        EXPECT_EQ(stored->DATES(), c.stored);
        EXPECT_EQ(query::PaymentHistoryMax(number), 0) << "no version pushed into history";
    }

    // An open voucher is deleted.
    storeLine({++number, 1, limit.addDays(1), QStringLiteral("0001"), 1, 1000});
    // This voucher, number 105, is dated the first open day. It shows that the refusals above come
    // from the limit and not from deleting as such.
    press(Qt::Key_F4);
    load(number);
    sink->shown.clear();
    sink->answers = {true};
    press(Qt::Key_F5);
    EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral("データを削除してもよろしいですか？")});
    EXPECT_FALSE(storedLine(number, 1));
}

// Dates typed into the payment date as the clerk types them: digits in one go, taken by Enter
// or by the F-key pressed next; a date that does not exist refused with a message and the
// picker keeping its date; the arrows as before.
TEST_F(NyukinFormTest, DatesAreTypedAsDigitsAndImpossibleOnesRefused) {
    // The picker starts on yesterday, so a case that expects today cannot pass by leaving the date
    // unchanged.
    const QDate start = today.addDays(-1);
    // Shifts each digit into the full-width block, which starts at U+FF10: 7 becomes U+FF17.
    const auto fullWidth = [](const QString &digits) {
        QString text;
        for (const QChar c : digits)
            text += QChar(0xFF10 + c.digitValue());
        return text;
    };
    enum Way { Keys, Paste, InputMethod };
    // Eight digits are a full date and four are month and day of the current year. Six digits are
    // refused, not completed by guessing.
    const struct {
        const char *name;
        QString typed;
        Way way;
        QDate taken; // invalid: refused, the picker keeps `start`
    } cases[] = {
        {"year, month and day", today.toString(QStringLiteral("yyyyMMdd")), Keys, today},
        {"month and day of this year", QStringLiteral("0102"), Keys, QDate(today.year(), 1, 2)},
        {"full-width digits from the input method",
         fullWidth(today.toString(QStringLiteral("yyyyMMdd"))), InputMethod, today},
        {"a date pasted", QStringLiteral("2026年12月1日"), Paste, QDate(2026, 12, 1)},
        {"30 February typed", QStringLiteral("20240230"), Keys, {}},
        {"30 February pasted", QStringLiteral("2024年02月30日"), Paste, {}},
        {"digits that are no date", QStringLiteral("202412"), Keys, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same date, so a refused entry can be recognised by the picker
        // still showing it.
        form.NSHiduke->setDate(start);
        form.NSHiduke->setFocus();
        sink->shown.clear();
        switch (c.way) {
        case Keys:
            QTest::keyClicks(form.NSHiduke, c.typed);
            break;
        case Paste:
            QApplication::clipboard()->setText(c.typed);
            QTest::keyClick(form.NSHiduke, Qt::Key_V, Qt::ControlModifier);
            break;
        case InputMethod: {
            // An input method delivers its text as one committed string and not as key presses, so
            // it reaches the picker by another path than typed digits.
            QInputMethodEvent commit;
            commit.setCommitString(c.typed);
            QApplication::sendEvent(form.NSHiduke, &commit);
            break;
        }
        }
        if (c.way != Paste) // a text pasted is taken at once
            press(Qt::Key_Return);
        if (c.taken.isValid()) {
            EXPECT_EQ(form.NSHiduke->date(), c.taken);
            EXPECT_TRUE(shownTexts(*sink).isEmpty()) << shownTexts(*sink).join('|').toStdString();
            if (c.way != Paste) {
                // Only Enter moves the focus on, so this is not asked of pasted dates.
                EXPECT_NE(QApplication::focusWidget(), form.NSHiduke) << "Enter moved on";
            }
        } else {
            EXPECT_EQ(form.NSHiduke->date(), start);
            // The refusal quotes the text as it was entered, and the focus stays so that it can be
            // typed again.
            EXPECT_EQ(shownTexts(*sink),
                      QStringList{QStringLiteral("入金日付の日付が正しくありません（") + c.typed +
                                  QStringLiteral("）")});
            EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);
        }
    }

    // The arrows still step the date.
    form.NSHiduke->setDate(start);
    form.NSHiduke->setFocus();
    press(Qt::Key_Up); // on the year, where the focus puts the cursor
    EXPECT_EQ(form.NSHiduke->date(), start.addYears(1));

    // Digits typed and F2 pressed at once: the voucher is saved with the date typed.
    press(Qt::Key_F4);
    enterCustomer(QStringLiteral("0001"));
    fillLine(1, QStringLiteral("現金"), QStringLiteral("2500"));
    // The picker is set to today and yesterday is then typed over it. The saved voucher must carry
    // yesterday, which proves that F2 took the digits and not the date held before.
    form.NSHiduke->setDate(today);
    form.NSHiduke->setFocus();
    QTest::keyClicks(form.NSHiduke, start.toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(save(), QStringList{kAskSave});
    const QList<double> saved = vouchersOf(start);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(storedLine(saved.first(), 1)->DATES(), start);
}

// Covers two failures after the save question was answered yes: text the database cannot hold in a
// new voucher, and a refused insert while an existing one is replaced. Both must undo the whole
// transaction and leave the entry ready to be corrected and saved again.
TEST_F(NyukinFormTest, ARefusedCharacterOrAFailedWriteRollsBackAndKeepsTheScreen) {
    // A character the database cannot store, in a new voucher.
    form.NSHiduke->setDate(today);
    enterCustomer(QStringLiteral("0001"));
    fillLine(1, QStringLiteral("手形"), QStringLiteral("7000"));
    type(form.Ginkou[0], QStringLiteral("①銀行"));
    QStringList shown = save();
    // Three messages in order: the save question, the operation that failed, and the cause naming
    // the field.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1), QStringLiteral("入金入力で登録に失敗しました"));
    EXPECT_TRUE(shown.at(2).startsWith(QStringLiteral("「銀行」の内容を保存できません。")))
        << shown.at(2).toStdString();
    EXPECT_TRUE(vouchersOf(today).isEmpty());
    // A transaction left open would carry over into the next save.
    EXPECT_FALSE(t->FDTransaction1.isActive());
    EXPECT_EQ(form.Ginkou[0]->text(), QStringLiteral("①銀行"));
    EXPECT_EQ(form.Amount[0]->value(), 7000);
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0001"));
    // The number is still 0, so the next F2 saves this entry as a new voucher.
    EXPECT_EQ(form.DenNo->text(), QStringLiteral("0"));

    // Put right, it saves; then a write the database refuses while it is re-saved.
    type(form.Ginkou[0], QStringLiteral("みずなみ銀行"));
    ASSERT_EQ(save(), QStringList{kAskSave});
    const double number = vouchersOf(today).value(0);
    // Loaded again because the successful save cleared the screen; the next F2 is then an update
    // and not a new voucher.
    load(number);
    // From here on new rows in T20 are refused. It is set only now because the first save and the
    // load had to succeed.
    refuseNewRows(t.dm(), QStringLiteral("T20"));
    type(form.Amount[0], QStringLiteral("9000"));
    shown = save();
    // Only the first two messages are fixed. How many follow from the database is left open.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.at(1), QStringLiteral("入金入力で更新に失敗しました"));
    EXPECT_FALSE(t->FDTransaction1.isActive());
    // The old line must be live again and must not also remain as a history version, so both are
    // checked.
    EXPECT_EQ(storedLine(number, 1)->AMOUNT(), 7000) << "the live line is back";
    EXPECT_EQ(query::PaymentHistoryMax(number), 0) << "no version pushed into history";
    EXPECT_EQ(form.Amount[0]->value(), 9000);
    EXPECT_EQ(form.DenNo->text(), QString::number(number, 'f', 0));
}

// An unknown code opens the customer search, and the customer chosen there decides the closing
// date, which then follows the payment date.
TEST_F(NyukinFormTest, TheCustomerLookUpAndTheClosingDateItGives) {
    form.NSHiduke->setDate(today);
    enterCustomer(QStringLiteral("77"));
    // The search is opened with the code already filled up to four digits.
    EXPECT_EQ(form.lookups, QStringList{"得意先検索|0077"});
    EXPECT_EQ(QApplication::focusWidget(), form.TokuisakiCD) << "nothing chosen";
    EXPECT_TRUE(form.TokuisakiNM->text().isEmpty());

    // The code 0077 is still in the box, so Enter opens the search a second time, now with a
    // customer to choose.
    form.customer = QStringLiteral("0002");
    press(Qt::Key_Return);
    EXPECT_EQ(form.TokuisakiCD->text(), QStringLiteral("0002"));
    EXPECT_EQ(form.TokuisakiNM->text(), QStringLiteral("協和食品合同会社"));
    EXPECT_EQ(QApplication::focusWidget(), form.Keissaibi);
    EXPECT_EQ(form.Keissaibi->date(), TTokuisakiRec::SeikyubiOf(20, today));

    // A payment date after the 20th is credited on the next month's 20th.
    const QDate late(today.year(), today.month(), 25);
    form.NSHiduke->setDate(late);
    // Changing the payment date alone moves the closing date, without entering the customer again.
    // A payment of 25 March gets 20 April.
    EXPECT_EQ(form.Keissaibi->date(), TTokuisakiRec::SeikyubiOf(20, late));
    EXPECT_EQ(form.Keissaibi->date().day(), 20);
    EXPECT_GT(form.Keissaibi->date(), late);
}

// Saving twice gives a live version of 6,000 and one older version of 5,000, so the position and
// the amount shown can be checked together at every step.
TEST_F(NyukinFormTest, TheStatusBarPagesThroughTheVersionsOfAVoucher) {
    const double number = saveCashVoucher();
    ASSERT_NE(number, 0);
    load(number);
    type(form.Amount[0], QStringLiteral("6000"));
    ASSERT_EQ(save(), QStringList{kAskSave});

    load(number);
    // Each entry joins the position in the status bar with the amount on screen, so a position
    // that moves without its data would be noticed.
    QStringList seen{form.StatusText(0) + QLatin1Char(' ') + form.Amount[0]->text()};
    sink->answers = {true};
    QTest::mouseClick(form.StatusBar, Qt::LeftButton);
    // Paging has to be switched on by the click first; without it the keys below would not test
    // the history.
    ASSERT_TRUE(form.HistoryCheckMode());
    // The second Page Up finds no older version and stays at 1/1; Page Down then returns to the
    // live voucher.
    for (int key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown}) {
        press(key);
        seen << form.StatusText(0) + QLatin1Char(' ') + form.Amount[0]->text();
    }
    EXPECT_EQ(seen, (QStringList{"履歴：0/1 6,000", "履歴：1/1 5,000", "履歴：1/1 5,000",
                                 "履歴：0/1 6,000"}));
}

// Another PC saves the voucher shown, changing only its second line: the save is refused naming
// that PC, what was typed stays and nothing is written; Yes reads the stored voucher.
TEST_F(NyukinFormTest, ASaveOverAnotherPCsChangeIsRefusedKeepsWhatWasTypedAndYesReloads) {
    form.NSHiduke->setDate(today);
    enterCustomer(QStringLiteral("0001"));
    fillLine(1, QStringLiteral("現金"), QStringLiteral("5000"));
    fillLine(2, QStringLiteral("値引き"), QStringLiteral("500"));
    ASSERT_EQ(save(), QStringList{kAskSave});
    const double number = vouchersOf(today).value(0);
    load(number);
    {
        // The other PC's save, as the screen saves a voucher: every line again.
        const QString me = t->MyNameIs;
        t->MyNameIs = QStringLiteral("PC-B");
        TNyukinRec first;
        TNyukinRec second;
        // Both lines are read before Rec_del takes the live voucher away; afterwards there would
        // be no live version to read.
        ASSERT_TRUE(first.RecRead(number, 1, 0));
        ASSERT_TRUE(second.RecRead(number, 2, 0));
        second.setAMOUNT(800);
        first.Rec_del(number);
        EXPECT_TRUE(first.RecWrite());
        EXPECT_TRUE(second.RecWrite());
        t->MyNameIs = me;
    }
    // Built after the other save, because the message describes the version stored now and not the
    // one the form loaded.
    const QString refusal = SaveConflict::messageFor(SaveConflict::Kind::Changed,
                                                     storedLine(number, 2)->ReadVersion(), false);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("他の端末で変更されています（PC-B ")));

    type(form.Amount.at(0), QStringLiteral("5500"));
    sink->shown.clear();
    // The first answer agrees to save, the second declines to reload.
    sink->answers = {true, false};
    press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.Amount.at(0)->value(), 5500) << "typed, kept";
    EXPECT_EQ(storedLine(number, 1)->AMOUNT(), 5000) << "nothing written";
    EXPECT_EQ(storedLine(number, 2)->AMOUNT(), 800);

    sink->shown.clear();
    // The screen still holds the refused entry, so F2 meets the same conflict again. This time the
    // second yes discards the typed 5,500 and shows the stored 5,000 and 800.
    sink->answers = {true, true};
    press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.Amount.at(0)->value(), 5000);
    EXPECT_EQ(form.Amount.at(1)->value(), 800);
}

} // namespace
} // namespace vornex::test
