// The daily report entry driven as a clerk drives it: the header and lines typed key by key on
// the real window (offscreen, a fresh embedded database), the look-ups, the line keys, the
// checks and questions of a save, and what a save or delete stored, read back through the
// records, down to the invoices the next billing run builds.

#include "E_UntenNippou.h"
#include "UntenNippou.h"

#include "ClerkInput.h"
#include "CodeLookup.h"
#include "DM_Hacyakuchi.h"
#include "DM_Kinmu.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModuleFixture.h"
#include "Kurikoshi.h"
#include "Queries.h"
#include "RecordingMessageSink.h"
#include "RideImportForm.h"
#include "SeikyuKeisan.h"
#include "Statement.h"
#include "TblRec.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// The question a save puts once its checks pass. Tests compare the complete list of shown texts
// with it, so a change of wording in the screen has to be made here as well.
const QString kAskSave = QStringLiteral("保存してもよろしいですか？");
// Put before the save question when the uncollected amount differs from the sum of the line fares.
// Such a save needs two answers: 15,500 against fares of 16,400 shows this text and then kAskSave,
// while No to this one ends the save before kAskSave appears.
const QString kMismatch = QStringLiteral(
    "【注意】\r\n未収金額と明細金額の合計が一致していません\r\n登録処理を継続しますか？");

// The listing the entry prints through, with its preview read instead of shown.
class CapturedListing : public TUntenNippouForm {
public:
    int previews = 0;
    DataSet previewed;   // the rows of the previewed report
    // Copied during the preview because the driver box is emptied again once printing ends; read
    // afterwards it would be an empty text.
    QString printDriver; // the driver box while printing
    QDate from, to;      // the period while printing

protected:
    // Takes the place of the preview window and returns at once, so printing runs to its end
    // inside the key press and the test can look at the recorded values afterwards.
    void PreviewReport() override {
        ++previews;
        previewed = frxRepo.dataSet();
        printDriver = UntensyuCD->text();
        from = YMHiduke->date();
        to = YMHiduke2->date();
    }
};

// The entry screen with its search lists, report search, customer master and listing answered
// by the test.
class Entry : public TE_UntenNippouForm {
public:
    // A table without an entry gives an empty text, which the screen takes as a closed list with
    // no choice. The key is the table alone, so one M40 entry answers both the departure and the
    // arrival search.
    QHash<QString, QString> chosen; // code chosen per table; none: nothing chosen
    // Kept in the order of opening, so comparing the whole list also proves that no further search
    // was opened.
    QStringList lookups;            // "table|title|keyword" of every list opened
    QString report;                 // the report number chosen in the report search
    // The ride import window, driven by the test instead of shown modally.
    std::function<double()> rideImport;
    int customerMasterShown = 0;
    // Has to be read while ShowCustomerMaster runs, since the button is enabled again by the time
    // the click returns to the test.
    bool masterButtonOffWhileOpen = false;
    // Owned here and lent out by reference through Listing(). The same object answers each print
    // of a test, so its preview count adds up and the listing's boxes can still be inspected after
    // printing.
    std::unique_ptr<CapturedListing> listing = std::make_unique<CapturedListing>();

protected:
    QString ChooseCode(const QString &table, const QString &title,
                       const QString &keyword) override {
        // The keyword is recorded as the screen passes it on, after padding: a typed 9 arrives as
        // 0009, while abc arrives unchanged.
        lookups << table + QLatin1Char('|') + title + QLatin1Char('|') + keyword;
        return chosen.value(table);
    }
    QString ChooseReport() override { return report; }
    // Without a callback the answer is 0, meaning no report was chosen. Otherwise the callback's
    // number is the report the entry screen loads next.
    double RunRideImport() override { return rideImport ? rideImport() : 0; }
    TUntenNippouForm &Listing() override { return *listing; }
    void ShowCustomerMaster() override {
        ++customerMasterShown;
        masterButtonOffWhileOpen = !TokuisakiMstBtn->isEnabled();
    }
};

// Whether any of the box's pixels, as drawn, is a clear red.
bool drawnInRed(QWidget *box) {
    // The box is rendered to an image because a palette colour alone does not prove what is
    // painted on the screen.
    const QImage image = box->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One pixel is enough. Full red (255, 0, 0) passes, but a blended edge such as (255,
            // 128, 128) does not, so text is recognised by the solid parts of its strokes.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

// The billing date expected for a customer with closing day 31: the 10th of February 2024 gives
// the 29th, the 10th of April gives the 30th.
QDate monthEnd(const QDate &d) {
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// Every test starts with its own data module, a small set of masters and a shown entry screen. The
// helpers type a header and lines, save with prepared answers, and read the result back through
// records and queries rather than from the screen, so a test compares what was typed with what was
// stored.
class E_UntenNippouTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two customers close on different days, 31 and 20, so the billing date stored on a
        // line shows whose closing day was used for it.
        storeMaster<TTokuisakiRec>(QStringLiteral("0007"), QStringLiteral("七福商事"),
                                   {{"SIME", QStringLiteral("31")}});
        storeMaster<TTokuisakiRec>(QStringLiteral("0010"), QStringLiteral("十和田物産"),
                                   {{"SIME", QStringLiteral("20")}});
        // Masters are stored under their full-length codes. Tests mostly type the short form, such
        // as 1 or 3, and so exercise the padding as well.
        storeMaster<TUntensyaRec>(QStringLiteral("0001"), QStringLiteral("山田一郎"));
        storeMaster<THacyakuchiRec>(QStringLiteral("0003"), QStringLiteral("新宿駅"));
        TMusenRec musen;
        musen.setCODES(QStringLiteral("012"));
        // The vehicle belongs to the radio: typing radio 12 fills in vehicle 3456. This is why the
        // helpers never type a vehicle.
        musen.setSYARYOU(QStringLiteral("3456"));
        ASSERT_TRUE(musen.RecWrite());

        // The window must be shown and active before a test types, as keys and focusWidget()
        // depend on the active window. It is set explicitly because an offscreen platform has no
        // window manager to activate it.
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        // Read once for each test, so the dates typed and the dates expected come from the same
        // day.
        today = QDate::currentDate();
    }

    // Works for any record type that has setCODES, SetField and RecWrite. Further columns are
    // passed as name and value pairs and are set before the single write.
    template <typename Rec>
    static void storeMaster(const QString &code, const QString &name,
                            std::initializer_list<std::pair<const char *, QString>> more = {}) {
        Rec rec;
        rec.setCODES(code);
        rec.SetField(QStringLiteral("NAME"), name);
        for (const auto &[field, value] : more)
            rec.SetField(QString::fromLatin1(field), value);
        // A failure here returns from this helper only, but it counts as fatal: when SetUp made
        // the call, googletest does not run the test body.
        ASSERT_TRUE(rec.RecWrite());
    }

    // The header of a report of today by driver 0001 on radio 012, typed with Enter after each
    // code as a clerk does.
    void typeHeader(double misyu) {
        // The date is set directly instead of typed. Tests that need another day call this helper
        // first and then replace the date.
        form.NSHiduke->setDate(today);
        // Enter runs the look-up, which pads the code to 012 and fills the vehicle a save
        // requires.
        typeInto(form.MusenNo, QStringLiteral("12"));
        pressKey(Qt::Key_Return);
        typeInto(form.UntensyuCD, QStringLiteral("1"));
        pressKey(Qt::Key_Return);
        typeInto(form.SyusyaJikan, QStringLiteral("0830"));
        typeInto(form.TaisyaJikan, QStringLiteral("1745"));
        typeInto(form.SoukouKm, QStringLiteral("182.5"));
        // Typed before the takings, because a changed tax count does not recompute the tax by
        // itself. The amounts typed below do, giving a tax of 30 for a count of 3.
        typeInto(form.ZeiCnt, QStringLiteral("3"));
        // Formatted without decimals or exponent, so 15500 is typed as exactly those five digits.
        typeInto(form.Misyu, QString::number(misyu, 'f', 0));
        // The cash amount is the same for each report, so the stored grand total is the
        // uncollected amount plus 8,000.
        typeInto(form.Gensyu, QStringLiteral("8000"));
    }
    // Line `index` (0-based): customer code + Enter, fare, remark.
    void typeLine(int index, const QString &customer, int fare, const QString &remark = {}) {
        // The index must be below the number of lines the screen has at present, which the
        // settings and a loaded report can change.
        TMeisaiData *line = form.ddat.at(index);
        typeInto(line->TokuisakiCD, customer);
        // Enter fills the customer's name and the line's billing date. Without a look-up the line
        // would have a bare code only.
        pressKey(Qt::Key_Return);
        typeInto(line->Ryoukin, QString::number(fare));
        // An empty remark leaves the box as it is; it does not clear a remark typed earlier.
        if (!remark.isEmpty())
            typeInto(line->Tekiyou, remark);
    }
    // F2 with the questions answered in order.
    void save(std::initializer_list<bool> answers) {
        // Messages of earlier steps are dropped and the answers set before the key, because the
        // questions are put and answered while the key press is being handled.
        sink->shown.clear();
        sink->answers = answers;
        // Moving to the number box first makes the last typed box lose focus, so whatever it does
        // on leaving is finished before F2. Tests of F2 pressed inside a box therefore press the
        // key themselves.
        form.DenNo->setFocus();
        pressKey(Qt::Key_F2);
    }
    QStringList shown() const {
        QStringList texts;
        for (const auto &s : sink->shown)
            texts << s.text;
        return texts;
    }
    // The report numbers stored for today.
    QList<double> reportsOfToday() const {
        // Only the first column, the report number, is used. The tests do not rely on the order of
        // the rows: they take the smallest and largest number where it matters.
        const DataSet rows = query::SearchDailyReports(today, today, QString());
        QList<double> numbers;
        for (int r = 0; r < rows.rowCount(); ++r)
            numbers << rows.value(r, 0).toDouble();
        return numbers;
    }
    // Live lines of `report` as "no|customer|fare|remark|billing date".
    static QStringList storedLines(double report) {
        QStringList lines;
        TNippouDetailRec d;
        // Goes through every possible line number, not just those the screen shows, so a line
        // stored beyond the visible ones is found. Gaps are skipped, but the number in each text
        // still reveals them.
        for (int no = 1; no <= TE_UntenNippouForm::kMaxLines; ++no)
            if (d.RecRead(report, no, 0))
                lines << QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(no)
                             .arg(d.M10_CODE(), QString::number(d.AMOUNT()), d.BIKOU(),
                                  d.SDATE().toString(Qt::ISODate));
        return lines;
    }
    // Two reports of today saved through the screen (customer 0007, 5,000 yen; customer 0010,
    // 3,000 yen): their numbers, the lower first; zeros when they were not both stored.
    std::pair<double, double> twoReportsOfToday() {
        // The uncollected amount equals the only fare, so each save puts one question. After the
        // first save the screen holds a new report, and the second header can be typed straight
        // away.
        typeHeader(5000);
        typeLine(0, QStringLiteral("7"), 5000);
        save({true});
        typeHeader(3000);
        typeLine(0, QStringLiteral("10"), 3000);
        save({true});
        const QList<double> numbers = reportsOfToday();
        // A function that returns a value cannot use ASSERT, so zeros report the failure and
        // callers check the first number before going on.
        if (numbers.size() != 2)
            return {0, 0};
        // Numbers are drawn in ascending order, so the lower one is the report of customer 0007.
        return {*std::min_element(numbers.begin(), numbers.end()),
                *std::max_element(numbers.begin(), numbers.end())};
    }
    void load(double report) {
        // The default format keeps six significant digits, which is enough for the low numbers a
        // fresh database hands out. The text is what the report search answers when F3 is pressed.
        form.report = QString::number(report);
        form.DenNo->setFocus();
        // When the screen holds unsaved changes, the load first asks about discarding them, so the
        // caller prepares an answer beforehand.
        pressKey(Qt::Key_F3);
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the form is created after the database and the message sink and is gone before
    // either of them.
    TestDataModule t;
    ScopedRecordingSink sink;
    Entry form;
    QDate today;
};

TEST_F(E_UntenNippouTest, ASavedReportClosesUpItsLinesAndKeepsItsNumberWhenSavedAgain) {
    typeHeader(15500);
    typeLine(0, QStringLiteral("7"), 5000, QStringLiteral("待機"));
    typeLine(2, QStringLiteral("10"), 3000);
    typeLine(6, QStringLiteral("7"), 7500);
    // This fare counts in the total on screen, 15,500 + 900 = 16,400, and so raises the mismatch
    // question. The line has no customer and is not stored.
    typeInto(form.ddat.at(9)->Ryoukin, QStringLiteral("900")); // a fare without a customer
    EXPECT_EQ(form.MeisaiCnt->value(), 16400) << "the line without a customer counts";
    save({true, true});
    EXPECT_EQ(shown(), (QStringList{kMismatch, kAskSave}));

    const QList<double> reports = reportsOfToday();
    ASSERT_EQ(reports.size(), 1);
    const double number = reports.first();
    const QString monthEndIso = monthEnd(today).toString(Qt::ISODate);
    // The next 20th counted from today, today included: the 20th itself stays in this month, the
    // 21st moves on to the next. Starting from day 20 the month step never lands on a missing day,
    // and December rolls into January.
    const QDate on20 = today.day() <= 20 ? QDate(today.year(), today.month(), 20)
                                         : QDate(today.year(), today.month(), 20).addMonths(1);
    EXPECT_EQ(storedLines(number), (QStringList{"1|0007|5000|待機|" + monthEndIso,
                                                "2|0010|3000||" + on20.toString(Qt::ISODate),
                                                "3|0007|7500||" + monthEndIso}));
    TNippouHederRec h;
    ASSERT_TRUE(h.RecRead(number, 0));
    EXPECT_EQ(h.SYSINFO().trimmed(), QStringLiteral("運転日報入力で登録"));
    EXPECT_EQ(h.MUSENS(), QStringLiteral("012"));
    EXPECT_EQ(h.SYARYOUS(), QStringLiteral("3456"));
    EXPECT_EQ(h.UNNTENNS(), QStringLiteral("0001"));
    EXPECT_EQ(h.SOUKOU(), 182.5);
    EXPECT_EQ(h.MISYUU(), 15500);
    // Uncollected 15,500 plus cash 8,000.
    EXPECT_EQ(h.GOUKEI(), 23500);
    EXPECT_EQ(h.ZEI(), 30);
    TKinmuDataRec k;
    // The save also writes the driver's work record for the day, with the start and end times
    // taken from the header.
    ASSERT_TRUE(k.RecRead(QStringLiteral("0001"), today, 0));
    EXPECT_EQ(k.SYUKKIN(), QStringLiteral("0830"));
    EXPECT_EQ(k.TAISYA(), QStringLiteral("1745"));
    // Number 0 stands for a report that has not been stored yet.
    EXPECT_EQ(form.DenNo->value(), 0) << "a saved report leaves a new one on the screen";

    // Loaded, a line dropped and saved again: the same number, lines 1 and 2, a new version.
    load(number);
    EXPECT_EQ(form.DenNo->value(), number);
    EXPECT_EQ(form.ddat.at(1)->TokuisakiNM->text(), QStringLiteral("十和田物産"));
    EXPECT_EQ(form.SyusyaJikan->text(), QStringLiteral("08:30"));
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    // Both code and fare are emptied. A fare left behind would still count in the total and bring
    // up the mismatch question.
    typeInto(form.ddat.at(0)->TokuisakiCD, QString());
    typeInto(form.ddat.at(0)->Ryoukin, QStringLiteral("0"));
    // The remaining fares, 3,000 + 7,500, so a single question is expected.
    typeInto(form.Misyu, QStringLiteral("10500"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    EXPECT_EQ(reportsOfToday(), QList<double>{number});
    EXPECT_EQ(storedLines(number), (QStringList{"1|0010|3000||" + on20.toString(Qt::ISODate),
                                                "2|0007|7500||" + monthEndIso}));
    ASSERT_TRUE(h.RecRead(number, 0));
    EXPECT_EQ(h.SYSINFO().trimmed(), QStringLiteral("運転日報入力で更新"));
    // The highest version number: 0 after the first save, 1 once a save has replaced it and the
    // earlier version is kept.
    EXPECT_EQ(h.HistoryMax(number), 1);

    // A second new report draws the next number.
    typeHeader(0);
    save({true});
    const QList<double> after = reportsOfToday();
    ASSERT_EQ(after.size(), 2);
    // Holds because the database is fresh and this screen alone draws numbers from it.
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), number + 1);
}

// A clerk who leaves Mozc on: the header's numbers and a line's code and fare come in full-width
// and are stored as the numbers typed; a kanji in the fare is refused naming the line's box.
TEST_F(E_UntenNippouTest, WhatTheInputMethodCommitsIsStoredAsTheNumbersTyped) {
    // The header is typed here and not through typeHeader, as its digits have to arrive
    // full-width. Distance and tax count are left alone, so neither is required for a save.
    form.NSHiduke->setDate(today);
    typeInto(form.MusenNo, QStringLiteral("１２"));
    pressKey(Qt::Key_Return);
    typeInto(form.UntensyuCD, QStringLiteral("１"));
    pressKey(Qt::Key_Return);
    typeInto(form.SyusyaJikan, QStringLiteral("０８３０"));
    typeInto(form.TaisyaJikan, QStringLiteral("１７４５"));
    typeInto(form.Misyu, QStringLiteral("５０００"));
    typeInto(form.Gensyu, QStringLiteral("８０００"));
    TMeisaiData *line = form.ddat.at(0);
    typeInto(line->TokuisakiCD, QStringLiteral("７"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(line->TokuisakiCD->text(), QStringLiteral("0007"));
    typeInto(line->Ryoukin, QStringLiteral("五千"));
    // Pending events are run first, so a message raised through the event queue is in the list
    // before it is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("料金(1行目)に「五千」は入力できません")});
    sink->shown.clear();
    // The full-width comma is accepted along with the digits, and the value stored below is 5000.
    typeInto(line->Ryoukin, QStringLiteral("５，０００"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});

    const QList<double> reports = reportsOfToday();
    ASSERT_EQ(reports.size(), 1);
    ASSERT_EQ(storedLines(reports.first()).size(), 1);
    // The billing date is left open here because this test is about the typed numbers.
    EXPECT_TRUE(storedLines(reports.first()).first().startsWith(QStringLiteral("1|0007|5000|")));
    TNippouHederRec h;
    ASSERT_TRUE(h.RecRead(reports.first(), 0));
    EXPECT_EQ(h.MUSENS(), QStringLiteral("012"));
    EXPECT_EQ(h.UNNTENNS(), QStringLiteral("0001"));
    EXPECT_EQ(h.MISYUU(), 5000);
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0001"), today, 0));
    EXPECT_EQ(k.SYUKKIN(), QStringLiteral("0830"));
    EXPECT_EQ(k.TAISYA(), QStringLiteral("1745"));
}

TEST_F(E_UntenNippouTest, LookUpsPadTheCodeAndOpenTheSearchOnlyWhenNothingIsFound) {
    typeHeader(0);
    EXPECT_EQ(form.MusenNo->text(), QStringLiteral("012"));
    EXPECT_EQ(form.SyaryoNo->text(), QStringLiteral("3456"));
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田一郎"));

    TMeisaiData *line = form.ddat.at(0);
    typeInto(line->TokuisakiCD, QStringLiteral("7"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(line->TokuisakiCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(line->TokuisakiNM->text(), QStringLiteral("七福商事"));
    EXPECT_EQ(line->SeikyubiDigits(), DateToYmd(monthEnd(today)));
    EXPECT_EQ(QApplication::focusWidget(), line->Ryoukin) << "past the read-only name";
    EXPECT_TRUE(form.lookups.isEmpty());

    // Unknown codes: the search list with the padded code; a choice moves on.
    form.chosen[QStringLiteral("M40")] = QStringLiteral("0003");
    typeInto(line->HacchiCD, QStringLiteral("9"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(line->HacchiCD->text(), QStringLiteral("0003"));
    EXPECT_EQ(line->HacchiNM->text(), QStringLiteral("新宿駅"));
    EXPECT_EQ(QApplication::focusWidget(), line->ChakuchiCD);
    form.chosen.clear();
    // Letters are not padded, and with no choice prepared the search counts as closed without a
    // result.
    typeInto(line->ChakuchiCD, QStringLiteral("abc"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), line->ChakuchiCD) << "nothing chosen: back to the code";
    // Two entries only: the customer code 7 above was found after padding and opened no search.
    EXPECT_EQ(form.lookups, (QStringList{"M40|出発地検索|0009", "M40|到着地検索|abc"}));

    // The customer master from the toolbar, its button off while it is open.
    QTest::mouseClick(form.TokuisakiMstBtn, Qt::LeftButton);
    EXPECT_EQ(form.customerMasterShown, 1);
    EXPECT_TRUE(form.masterButtonOffWhileOpen);
    EXPECT_TRUE(form.TokuisakiMstBtn->isEnabled());
}

TEST_F(E_UntenNippouTest, HomeCopiesTheLineAboveAndTheArrowsWrap) {
    TMeisaiData *first = form.ddat.at(0);
    TMeisaiData *second = form.ddat.at(1);
    typeLine(0, QStringLiteral("7"), 5000, QStringLiteral("待機"));
    typeInto(first->TicketNo, QStringLiteral("T123"));
    typeInto(first->Kousoku, QStringLiteral("700"));

    first->TokuisakiCD->setFocus();
    pressKey(Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), first->TokuisakiCD) << "nothing above line 1";

    second->TokuisakiCD->setFocus();
    pressKey(Qt::Key_Home);
    EXPECT_EQ(second->TokuisakiCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(second->TokuisakiNM->text(), QStringLiteral("七福商事"));
    EXPECT_EQ(second->SeikyubiDigits(), first->SeikyubiDigits());
    EXPECT_EQ(second->TicketNo->text(), QStringLiteral("T123"));
    EXPECT_EQ(second->Tekiyou->text(), QStringLiteral("待機"));
    EXPECT_EQ(second->Ryoukin->value(), 0) << "the fare is not copied";
    EXPECT_EQ(second->Kousoku->value(), 0) << "the toll is not copied";
    // After the copy the focus goes to the fare, the first amount the clerk still has to type.
    EXPECT_EQ(QApplication::focusWidget(), second->Ryoukin);

    // Key, then where the focus is: line (1-based) and box.
    TMeisaiData *last = form.ddat.at(TE_UntenNippouForm::kLines - 1);
    const struct {
        QLineEdit *from;
        int key;
        QLineEdit *to;
    } moves[] = {
        {last->Kousoku, Qt::Key_Down, first->Kousoku},
        {first->Tekiyou, Qt::Key_Up, last->Tekiyou},
        {first->Tekiyou, Qt::Key_Right, first->TokuisakiCD},
        {first->TokuisakiCD, Qt::Key_Left, first->Tekiyou},
        {first->Ryoukin, Qt::Key_Left, first->TokuisakiCD},
        {first->TokuisakiCD, Qt::Key_Right, first->Ryoukin},
        {first->HacchiNM, Qt::Key_Right, first->ChakuchiCD},
        {first->Ryoukin, Qt::Key_Down, first->Ryoukin},
    };
    for (const auto &m : moves) {
        // Each case sets its own starting box, so a move that fails does not disturb the next one.
        m.from->setFocus();
        pressKey(m.key);
        EXPECT_EQ(QApplication::focusWidget(), m.to)
            << m.from->objectName().toStdString() << " key " << m.key;
    }
    EXPECT_GT(form.ScrollBox1->verticalScrollBar()->value(), 0) << "line 30 was scrolled to";
}

TEST_F(E_UntenNippouTest, TheDateChecksRefuseAndAcceptOnTheRightDays) {
    // The last day that is refused, one day before the cutoff. The cutoff day itself, limit plus
    // one, is accepted.
    const QDate limit = KurikoshiCutoff(today, KurikoshiEditBlock()).addDays(-1);
    EXPECT_EQ(form.Kurikoshibi, limit);
    const QString refusedOld = QStringLiteral("データ繰越日より前の日付(") +
                               limit.toString(QStringLiteral("yyyy/MM/dd")) +
                               QStringLiteral("以前)は指定できません");
    const QString refusedFar = QStringLiteral("日付の範囲がシステム日付から大きく離れています");
    // Two pairs of neighbouring days, one on each side of a boundary: the limit and the day after
    // it, then 49 and 50 days ahead.
    const struct {
        QDate day;
        QString message; // empty: saved
    } cases[] = {
        {limit, refusedOld},
        {limit.addDays(1), {}},
        {today.addDays(49), {}},
        {today.addDays(50), refusedFar},
    };
    for (const auto &c : cases) {
        typeHeader(0);
        form.NSHiduke->setDate(c.day);
        save({true});
        // The search covers the day of this case alone, so reports saved by earlier cases do not
        // enter the count.
        const DataSet stored = query::SearchDailyReports(c.day, c.day, QString());
        if (c.message.isEmpty()) {
            EXPECT_EQ(shown(), QStringList{kAskSave}) << c.day.toString().toStdString();
            EXPECT_EQ(stored.rowCount(), 1);
        } else {
            EXPECT_EQ(shown(), QStringList{c.message});
            EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);
            EXPECT_EQ(stored.rowCount(), 0);
            // A refused save keeps what was typed, so the screen is emptied before the next case.
            // An accepted save empties it by itself.
            form.ClearBtnClick();
        }
    }
}

// The report's date typed as the clerk types it, digits in one go, and F2 at once: the date
// typed is the one saved; a date that does not exist is refused, naming the box, and nothing is
// saved.
TEST_F(E_UntenNippouTest, TheDateTypedAsDigitsIsTheDateSaved) {
    const QDate yesterday = today.addDays(-1);
    // Eight digits give the full date, four give month and day within the current year, and the
    // last is the 30th of February.
    const struct {
        QString typed;
        QDate saved; // invalid: refused
    } cases[] = {
        {yesterday.toString(QStringLiteral("yyyyMMdd")), yesterday},
        {today.toString(QStringLiteral("MMdd")), today},
        {QStringLiteral("20240230"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeHeader(0);
        // A day that no case types. If the typed digits were lost, the report would be stored
        // under this date, and the refused case searches exactly this day.
        form.NSHiduke->setDate(today.addDays(-2));
        form.NSHiduke->setFocus();
        QTest::keyClicks(form.NSHiduke, c.typed);
        sink->shown.clear();
        sink->answers = {true};
        // Pressed while the focus is still in the date box. The save helper would move the focus
        // first and so hide whether F2 itself takes over the typed digits.
        pressKey(Qt::Key_F2);
        if (c.saved.isValid()) {
            EXPECT_EQ(shown(), QStringList{kAskSave});
            EXPECT_EQ(query::SearchDailyReports(c.saved, c.saved, QString()).rowCount(), 1);
        } else {
            ASSERT_EQ(shown().size(), 1);
            EXPECT_TRUE(shown().first().contains(QStringLiteral("伝票日付")))
                << shown().first().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);
            EXPECT_EQ(query::SearchDailyReports(today.addDays(-2), today.addDays(-2), QString())
                          .rowCount(),
                      0);
            form.ClearBtnClick();
        }
    }
}

// A remark holds what its column stores (10 Shift-JIS bytes): the sixth full-width character
// committed by the input method is not taken, and the line saves with the five that fit.
TEST_F(E_UntenNippouTest, ARemarkTakesNoMoreThanItsColumnHolds) {
    typeHeader(5000);
    // Six full-width characters need 12 bytes; the five that are kept fill the 10 bytes of the
    // column.
    typeLine(0, QStringLiteral("7"), 5000, QStringLiteral("空港送迎待機"));
    EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), QStringLiteral("空港送迎待"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    const QList<double> reports = reportsOfToday();
    ASSERT_EQ(reports.size(), 1);
    TNippouDetailRec d;
    ASSERT_TRUE(d.RecRead(reports.first(), 1, 0));
    EXPECT_EQ(d.BIKOU(), QStringLiteral("空港送迎待"));
}

TEST_F(E_UntenNippouTest, TheChecksRunInOrderAndTheLastFailureSpeaks) {
    form.NSHiduke->setDate(today);
    // Radio and vehicle are both empty, yet one message is shown, the one for the radio, and the
    // focus goes to that box.
    typeInto(form.UntensyuCD, QStringLiteral("0001")); // the vehicle and radio are missing
    // No answers are given because the checks are expected to refuse before a question is put.
    save({});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("[必須]無線番号が正しく設定されていません")});
    EXPECT_EQ(QApplication::focusWidget(), form.MusenNo);

    // A line whose billing date is no date would reach no invoice.
    typeHeader(0);
    typeLine(0, QStringLiteral("7"), 1000);
    // Month 13 and day 45: eight digits that look complete but form no date.
    typeInto(form.ddat.at(0)->Seikyubi, QStringLiteral("20261345"));
    save({});
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("[必須]請求日が正しく設定されていません(1行目)")});
    EXPECT_TRUE(reportsOfToday().isEmpty());
}

TEST_F(E_UntenNippouTest, AMismatchAnsweredNoSavesNothing) {
    // 9,999 against a fare of 5,000. No to the first question ends the save, so the save question
    // does not appear.
    typeHeader(9999);
    typeLine(0, QStringLiteral("7"), 5000);
    save({false});
    EXPECT_EQ(shown(), QStringList{kMismatch});
    EXPECT_TRUE(reportsOfToday().isEmpty());
    EXPECT_EQ(form.ddat.at(0)->TokuisakiCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(form.MeisaiCnt->palette().color(QPalette::Text), QColor(Qt::red));
    // The colour follows the totals as they are typed, without a save. It is compared with the
    // colour of the uncollected box and not with a fixed one, so the test does not depend on the
    // desktop's palette.
    typeInto(form.Misyu, QStringLiteral("5000"));
    EXPECT_EQ(form.MeisaiCnt->palette().color(QPalette::Text),
              form.Misyu->palette().color(QPalette::Text))
        << "equal totals in the normal colour";
    EXPECT_FALSE(drawnInRed(form.MeisaiCnt));

    // 未収 typed first, the lines then reaching it: drawn in red, then no longer.
    form.ClearBtnClick();
    typeHeader(3000);
    typeLine(0, QStringLiteral("7"), 1000);
    EXPECT_TRUE(drawnInRed(form.MeisaiCnt));
    // 1,000 + 2,000 reaches the 3,000 typed in the header. This covers the order in which the
    // lines, not the header, make the totals equal.
    typeLine(1, QStringLiteral("7"), 2000);
    EXPECT_FALSE(drawnInRed(form.MeisaiCnt)) << "equal totals are not drawn in red";
}

TEST_F(E_UntenNippouTest, TheTaxFollowsTheTakingsNotTheTaxCountAlone) {
    typeInto(form.ZeiCnt, QStringLiteral("3"));
    typeInto(form.Misyu, QStringLiteral("1000"));
    EXPECT_EQ(form.Tax->value(), 30);
    EXPECT_EQ(form.Unchin->value(), 1000);
    // The tax stays at the 30 computed for a count of 3 until one of the takings changes; the cash
    // typed below brings it to 50, that is 5 times 10.
    typeInto(form.ZeiCnt, QStringLiteral("5"));
    EXPECT_EQ(form.Tax->value(), 30) << "the tax count alone does not recompute";
    typeInto(form.Gensyu, QStringLiteral("200"));
    EXPECT_EQ(form.Tax->value(), 50);
    // Uncollected 1,000 plus cash 200.
    EXPECT_EQ(form.Unchin->value(), 1200);
}

TEST_F(E_UntenNippouTest, ARefusedCharacterOrWriteRollsBackAndKeepsTheScreen) {
    typeHeader(6000);
    typeLine(0, QStringLiteral("7"), 1000);
    // The header amount matches both fares, so the save gets past its questions and fails on the
    // character ① while writing.
    typeLine(1, QStringLiteral("7"), 5000, QStringLiteral("①番乗場"));
    save({true});
    const QStringList refused = shown();
    // The save question, the general failure and then the reason, which names line and column.
    ASSERT_EQ(refused.size(), 3);
    EXPECT_EQ(refused.at(1), QStringLiteral("運転日報入力で登録に失敗しました"));
    EXPECT_TRUE(
        refused.at(2).startsWith(QStringLiteral("「明細2行目の備考」の内容を保存できません。")))
        << refused.at(2).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), form.ddat.at(1)->Tekiyou);
    EXPECT_TRUE(reportsOfToday().isEmpty()) << "header rolled back with the line";
    TKinmuDataRec k;
    // Header, lines and work record are written in one transaction, so a refused line undoes the
    // driver's day as well.
    EXPECT_FALSE(k.RecRead(QStringLiteral("0001"), today, 0)) << "work record rolled back";
    EXPECT_EQ(form.ddat.at(1)->Tekiyou->text(), QStringLiteral("①番乗場"));
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田一郎"));
    EXPECT_EQ(form.Misyu->value(), 6000);

    // Corrected, the same screen saves.
    typeInto(form.ddat.at(1)->Tekiyou, QStringLiteral("一番乗場"));
    save({true});
    ASSERT_EQ(reportsOfToday().size(), 1);
    EXPECT_EQ(storedLines(reportsOfToday().first()).size(), 2);

    // A write the database refuses: the failure, nothing stored, the screen as typed.
    refuseNewRows(t.dm(), QStringLiteral("T11"));
    typeHeader(1000);
    typeLine(0, QStringLiteral("7"), 1000);
    save({true});
    ASSERT_GE(shown().size(), 2);
    EXPECT_EQ(shown().at(1), QStringLiteral("運転日報入力で登録に失敗しました"));
    // The one report is the corrected one saved above; the refused report has added none.
    EXPECT_EQ(reportsOfToday().size(), 1);
    EXPECT_EQ(form.ddat.at(0)->TokuisakiCD->text(), QStringLiteral("0007"));
    // A transaction still open after the failure would leave the next save working inside it.
    EXPECT_FALSE(t->FDTransaction1.isActive());
}

// A full report of 30 lines, saved as the lines, header and work record go together: a line
// the database refuses, first, in the middle or last, is named by its number and column, nothing
// is stored and every line stays as typed; the report corrected saves every line, its texts
// (the separators and escapes of the save's encoding, quotes, Japanese) stored exactly.
TEST_F(E_UntenNippouTest, AFullReportWithARefusedLineNamesItAndOtherwiseStoresEveryLineExactly) {
    // Each remark is shorter than the column's 10 bytes, so a difference after reading back comes
    // from the encoding and not from cutting. The four repeat over the lines: index 4 gets the
    // first one again.
    const auto remarkOf = [](int i) {
        static const QStringList remarks = {QStringLiteral("a;b%3B'"), QStringLiteral("駅前;'%"),
                                            QStringLiteral("１０％;"), QStringLiteral("%0A%25;")};
        return remarks.at(i % remarks.size());
    };
    const auto typeReport = [&] {
        // The fares run from 1,000 to 1,029. Their sum is 30 times 1,000 plus 0 + 1 + ... + 29 =
        // 435, so 30,435 raises no mismatch question.
        typeHeader(30 * 1000 + 435);
        for (int i = 0; i < TE_UntenNippouForm::kLines; ++i) {
            // Odd indexes go to customer 0007, even ones to 0010. The checks further down repeat
            // this rule to work out what each line must hold.
            typeLine(i, i % 2 ? QStringLiteral("7") : QStringLiteral("10"), 1000 + i % 30,
                     remarkOf(i));
            typeInto(form.ddat.at(i)->TicketNo, QStringLiteral("T;%1'%").arg(i));
        }
    };
    struct Refused {
        int line;
        const char *remark;
    };
    for (const Refused &c : {Refused{14, "①番乗場"}, Refused{0, "髙島屋"}, Refused{29, "㈱"}}) {
        SCOPED_TRACE(c.line);
        form.ClearBtnClick();
        typeReport();
        // Replaces one remark of an otherwise valid report, so the refusal can only come from this
        // line.
        typeInto(form.ddat.at(c.line)->Tekiyou, QString::fromUtf8(c.remark));
        save({true});
        const QStringList refused = shown();
        ASSERT_EQ(refused.size(), 3);
        EXPECT_EQ(refused.at(1), QStringLiteral("運転日報入力で登録に失敗しました"));
        EXPECT_TRUE(refused.at(2).startsWith(
            QStringLiteral("「明細%1行目の備考」の内容を保存できません。").arg(c.line + 1)))
            << refused.at(2).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), form.ddat.at(c.line)->Tekiyou);
        EXPECT_TRUE(reportsOfToday().isEmpty());
        TKinmuDataRec k;
        EXPECT_FALSE(k.RecRead(QStringLiteral("0001"), today, 0));
        EXPECT_FALSE(t->FDTransaction1.isActive());
        for (int i = 0; i < TE_UntenNippouForm::kLines; ++i) {
            const TMeisaiData *line = form.ddat.at(i);
            EXPECT_EQ(line->TokuisakiCD->text(), i % 2 ? QStringLiteral("0007") : "0010");
            EXPECT_EQ(line->Ryoukin->value(), 1000 + i % 30);
            EXPECT_EQ(line->Tekiyou->text(),
                      i == c.line ? QString::fromUtf8(c.remark) : remarkOf(i));
        }
    }

    // The screen still holds the report of the last case, whose bad remark is on index 29. Putting
    // that one remark right is enough for the save, which also proves the refusals left the other
    // lines usable.
    typeInto(form.ddat.at(29)->Tekiyou, remarkOf(29));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    const QList<double> reports = reportsOfToday();
    ASSERT_EQ(reports.size(), 1);
    QList<TNippouDetailRec *> lines;
    std::vector<std::unique_ptr<TNippouDetailRec>> owned;
    for (int i = 0; i < TE_UntenNippouForm::kLines; ++i) {
        owned.push_back(std::make_unique<TNippouDetailRec>());
        lines << owned.back().get();
    }
    TNippouDetailRec::ReadLines(reports.first(), 0, lines);
    for (int i = 0; i < TE_UntenNippouForm::kLines; ++i) {
        EXPECT_EQ(lines.at(i)->CODES(), reports.first()) << i;
        EXPECT_EQ(lines.at(i)->M10_CODE(), i % 2 ? QStringLiteral("0007") : "0010") << i;
        EXPECT_EQ(lines.at(i)->AMOUNT(), 1000 + i % 30) << i;
        EXPECT_EQ(lines.at(i)->BIKOU(), remarkOf(i)) << i;
        EXPECT_EQ(lines.at(i)->TIKETTO(), QStringLiteral("T;%1'%").arg(i)) << i;
    }
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0001"), today, 0));
    EXPECT_EQ(k.SYUKKIN(), QStringLiteral("0830"));
}

TEST_F(E_UntenNippouTest, SavingKeepsWhatTheWorkScheduleHoldsForTheDay) {
    TKinmuDataRec planned;
    // The result is not checked, as no record exists for this day yet. The call is still needed:
    // it gives the record the driver and day under which it is written below.
    planned.RecRead(QStringLiteral("0001"), today, 0);
    planned.setYFROM(QStringLiteral("0800"));
    planned.setYTO(QStringLiteral("1700"));
    planned.setTEKIYOU(QStringLiteral("早番"));
    ASSERT_TRUE(planned.RecWrite());

    typeHeader(0);
    save({true});
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0001"), today, 0));
    // The planned times and the remark survive the save, while the actual times come from the
    // header. A save that built the work record anew would lose the plan.
    EXPECT_EQ(k.YFROM(), QStringLiteral("0800"));
    EXPECT_EQ(k.YTO(), QStringLiteral("1700"));
    EXPECT_EQ(k.TEKIYOU(), QStringLiteral("早番"));
    EXPECT_EQ(k.SYUKKIN(), QStringLiteral("0830"));
    EXPECT_EQ(k.TAISYA(), QStringLiteral("1745"));
}

TEST_F(E_UntenNippouTest, ResavingOrDeletingABilledReportRebuildsItsInvoice) {
    typeHeader(5000);
    typeLine(0, QStringLiteral("7"), 5000);
    save({true});
    const double number = reportsOfToday().first();
    const QDate closing = monthEnd(today);
    // The billing run is made for the month end, because customer 0007 closes on day 31.
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(closing));
    TSeikyusyoRec invoice;
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0007"), closing));
    EXPECT_EQ(invoice.URI(), 5000);
    EXPECT_FALSE(invoice.CALC());

    load(number);
    typeInto(form.ddat.at(0)->Ryoukin, QStringLiteral("7000"));
    // Changed together with the fare so the totals stay equal and one answer is enough.
    typeInto(form.Misyu, QStringLiteral("7000"));
    save({true});
    // Read again because the record object still holds the values from before the save.
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0007"), closing));
    EXPECT_TRUE(invoice.CALC()) << "the invoice the line was on is flagged";
    // The next billing run rebuilds the flagged invoice from the stored lines, which turns 5,000
    // into 7,000.
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(closing));
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0007"), closing));
    EXPECT_EQ(invoice.URI(), 7000);

    load(number);
    sink->shown.clear();
    sink->answers = {true};
    // A delete puts one question of its own. The loaded report is the one that is deleted, so the
    // load has to come first.
    pressKey(Qt::Key_F5);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("データを削除してもよろしいですか？")});
    EXPECT_TRUE(reportsOfToday().isEmpty());
    EXPECT_TRUE(storedLines(number).isEmpty());
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0007"), closing));
    EXPECT_TRUE(invoice.CALC());
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(closing));
    // Either outcome is accepted: no invoice at all, or one that remains with an amount of 0.
    EXPECT_FALSE(invoice.RecSearch(QStringLiteral("0007"), closing) && invoice.URI() != 0)
        << "nothing is billed for a deleted report";
}

TEST_F(E_UntenNippouTest, PrintListsTheDayOfTheReportsDriver) {
    const QDir folder(t.folder().path());
    folder.mkpath(QStringLiteral("Report"));
    // The listing reads its layout from the Report folder below the data folder. The test's folder
    // starts without it, so the layout is copied there before printing.
    ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/Report/01UntenNppou.fr3"),
                            folder.filePath(QStringLiteral("Report/01UntenNppou.fr3"))));
    typeHeader(8000);
    typeLine(0, QStringLiteral("7"), 5000);
    typeLine(1, QStringLiteral("10"), 3000);
    save({true});
    EXPECT_FALSE(form.PrintBtn->isEnabled()) << "nothing to print before a report is loaded";
    load(reportsOfToday().first());
    ASSERT_TRUE(form.PrintBtn->isEnabled());
    sink->shown.clear();
    pressKey(Qt::Key_F8);

    CapturedListing &listing = *form.listing;
    // Fatal, because the recorded driver, dates and rows mean nothing without a preview. The texts
    // shown are added to the failure to tell why printing stopped.
    ASSERT_EQ(listing.previews, 1) << shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(listing.printDriver, QStringLiteral("0001"));
    EXPECT_EQ(listing.from, today);
    EXPECT_EQ(listing.to, today);
    ASSERT_EQ(listing.previewed.rowCount(), 3) << "the report's header row and its two lines";
    // Printing lends the driver code to the listing for one run only; left in place, it would
    // narrow the next use of the listing.
    EXPECT_EQ(listing.UntensyuCD->text(), QString()) << "the listing's driver is emptied again";
}

TEST_F(E_UntenNippouTest, TheRideImportWindowChecksImportsAndOpensAMadeReport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meter.csv"));
    {
        // The file is closed at the end of this block, so its contents are on disk before the
        // import window reads them.
        QFile csv(path);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        // One good row and one whose customer 9999 is in no master. With the heading as row 1, the
        // faulty row is number 3, as the problem list shows it below.
        csv.write(QStringLiteral("日付,運転者,無線,得意先,料金\r\n"
                                 "%1,0001,012,0007,1500\r\n"
                                 "%1,0001,012,9999,700\r\n")
                      .arg(today.toString(QStringLiteral("yyyy/MM/dd")))
                      .toUtf8());
    }
    double made = 0;
    // Runs inside the click on the import button further down, where the modal window would
    // otherwise be. The window lives only as long as this call, so the report number is copied out
    // before it ends.
    form.rideImport = [&] {
        TRideImportForm window(&form);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        typeInto(window.FileEdit, path);
        QTest::mouseClick(window.CheckBtn, Qt::LeftButton);
        EXPECT_EQ(window.ProblemList->rowCount(), 1);
        EXPECT_EQ(window.ProblemList->item(0, 0)->text(), QStringLiteral("3"));
        EXPECT_TRUE(window.ProblemList->item(0, 1)->text().contains(QStringLiteral("9999")));
        EXPECT_EQ(window.ReportList->rowCount(), 1);
        // Nothing is written while a problem remains, unless the faulty rows are left out.
        EXPECT_FALSE(window.ImportBtn->isEnabled());
        QTest::mouseClick(window.LeaveOutBox, Qt::LeftButton);
        EXPECT_TRUE(window.ImportBtn->isEnabled());
        sink->answers = {true};
        QTest::mouseClick(window.ImportBtn, Qt::LeftButton);
        EXPECT_EQ(reportsOfToday().size(), 1);
        // Read after the import, as the report gets its number only when it is written.
        made = window.ReportList->item(0, 5)->text().toDouble();
        EXPECT_NE(made, 0);
        QWidget *cells = window.ReportList->viewport();
        // The item's rectangle is given in viewport coordinates, so the clicks are sent to the
        // viewport and not to the table itself.
        const QRect cell = window.ReportList->visualItemRect(window.ReportList->item(0, 0));
        QTest::mouseClick(cells, Qt::LeftButton, {}, cell.center());
        // The double click chooses the made report, and the number returned here is what the entry
        // screen then loads.
        QTest::mouseDClick(cells, Qt::LeftButton, {}, cell.center());
        return window.ChosenReport();
    };
    QTest::mouseClick(form.RideImportBtn, Qt::LeftButton);
    // Also fails when the import button never called the callback, since the number is set only in
    // there.
    ASSERT_NE(made, 0);
    EXPECT_EQ(form.DenNo->value(), made);
    EXPECT_EQ(form.ddat.at(0)->TokuisakiCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(form.ddat.at(0)->Ryoukin->value(), 1500);
    EXPECT_EQ(storedLines(made),
              QStringList{QStringLiteral("1|0007|1500||") + monthEnd(today).toString(Qt::ISODate)});
}

TEST_F(E_UntenNippouTest, TheWheelScrollsTheLines) {
    QWidget *over = form.ddat.at(3)->Tekiyou;
    const QPointF at(5, 5);
    // An angle of -120 is one notch towards the user. The event goes to a line's edit box to show
    // that the wheel moves the list although the pointer is over an input.
    QWheelEvent down(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &down);
    EXPECT_EQ(form.ScrollBox1->verticalScrollBar()->value(), 24);
}

// --- The report a save or a delete acts on ------------------------------------------------------

const QString kNumberRefused =
    QStringLiteral("日報番号が表示中の日報の番号と違います\r\n"
                   "別の日報は日報番号を入力してEnterキーを押すか、検索(F3)で呼び出してください");

// What is stored of report `number`: its live header (driver, date, uncollected), the number
// of its stored versions and its live lines.
QStringList reportState(double number) {
    // For a number that is not stored the list has the single entry "versions -1". With a live
    // header, the header comes first and the version count second, which later checks rely on when
    // they read entry 1.
    TNippouHederRec h;
    QStringList state;
    if (h.RecRead(number, 0))
        state << h.UNNTENNS() + QLatin1Char('|') + h.DATES().toString(Qt::ISODate) +
                     QLatin1Char('|') + QString::number(h.MISYUU());
    state << QStringLiteral("versions %1").arg(h.HistoryMax(number));
    TNippouDetailRec d;
    // The version count and all visible lines go into one list, so a single comparison before and
    // after a step proves that the report was left alone.
    for (int no = 1; no <= TE_UntenNippouForm::kLines; ++no)
        if (d.RecRead(number, no, 0))
            state << QStringLiteral("%1|%2|%3").arg(no).arg(d.M10_CODE()).arg(d.AMOUNT());
    return state;
}

TEST_F(E_UntenNippouTest, ANumberTypedOverTheLoadedOneIsRefusedAndNoOtherReportChanges) {
    // Two reports: the one loaded and the one whose number is typed.
    typeHeader(5000);
    typeLine(0, QStringLiteral("7"), 5000);
    save({true});
    typeHeader(3000);
    typeLine(0, QStringLiteral("10"), 1000);
    typeLine(1, QStringLiteral("10"), 2000);
    save({true, true});
    const QList<double> numbers = reportsOfToday();
    ASSERT_EQ(numbers.size(), 2);
    const double loaded = *std::min_element(numbers.begin(), numbers.end());
    const double other = *std::max_element(numbers.begin(), numbers.end());
    const QStringList loadedBefore = reportState(loaded);
    const QStringList otherBefore = reportState(other);
    const QString otherText = QString::number(other, 'f', 0);

    // The number typed over the box and left with Tab (no look-up), then F2 and F5; on a new
    // screen and on a loaded report. A number beyond the counter is refused the same way.
    const struct {
        const char *name;
        bool load;
        QString typed;
        int key;
    } cases[] = {
        {"new screen, F2", false, otherText, Qt::Key_F2},
        {"new screen, number not drawn yet, F2", false, QStringLiteral("999"), Qt::Key_F2},
        {"loaded, F2", true, otherText, Qt::Key_F2},
        {"loaded, F5", true, otherText, Qt::Key_F5},
        {"loaded, number emptied, F2", true, QString(), Qt::Key_F2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.load)
            load(loaded);
        else
            typeHeader(0);
        typeInto(form.DenNo, c.typed);
        // Leaving with Tab starts no look-up, unlike Enter, so the typed number stays in the box
        // while the screen still belongs to the report it showed.
        pressKey(Qt::Key_Tab);
        sink->shown.clear();
        // Yes is prepared for every question, so a save or delete that wrongly went ahead would
        // complete and show in the stored state. Unused answers also agree to discarding the
        // screen when the next case loads a report.
        sink->answers = {true, true, true};
        form.DenNo->setFocus();
        pressKey(c.key);
        EXPECT_EQ(shown(), QStringList{kNumberRefused});
        EXPECT_EQ(QApplication::focusWidget(), form.DenNo);
        // An emptied box counts as 0, which is also what an empty text converts to.
        EXPECT_EQ(form.DenNo->value(), c.typed.toDouble()) << "the box keeps what was typed";
        EXPECT_EQ(reportState(other), otherBefore);
        EXPECT_EQ(reportState(loaded), loadedBefore);
        EXPECT_EQ(reportsOfToday().size(), 2);
        EXPECT_EQ(reportState(999), QStringList{QStringLiteral("versions -1")});
    }

    // The loaded number put back: the save replaces the loaded report only.
    typeInto(form.DenNo, QString::number(loaded, 'f', 0));
    typeInto(form.Misyu, QStringLiteral("5000"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    // Version 1 means one replacement: the refused attempts above left no versions behind.
    EXPECT_EQ(reportState(loaded).value(1), QStringLiteral("versions 1"));
    EXPECT_EQ(reportState(other), otherBefore);
}

TEST_F(E_UntenNippouTest, ANumberTypedWithEnterLoadsThatReportAskingFirstAboutChanges) {
    const auto [first, second] = twoReportsOfToday();
    ASSERT_NE(first, 0);
    // The number is formatted without decimals so that it reads as it does in the message on
    // screen.
    const QString ask = QStringLiteral("入力中の内容は保存されていません\r\n"
                                       "破棄して日報番号%1の日報を呼び出してもよろしいですか？")
                            .arg(second, 0, 'f', 0);

    // Nothing changed: loaded at once, the focus moves on.
    load(first);
    sink->shown.clear();
    typeInto(form.DenNo, QString::number(second, 'f', 0));
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(form.LoadedNumber(), second);
    EXPECT_EQ(form.ddat.at(0)->TokuisakiCD->text(), QStringLiteral("0010"));
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);

    // A change on screen: the question; No keeps the screen and its number.
    load(first);
    typeInto(form.ddat.at(0)->Tekiyou, QStringLiteral("待機"));
    sink->shown.clear();
    sink->answers = {false};
    typeInto(form.DenNo, QString::number(second, 'f', 0));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{ask});
    EXPECT_EQ(form.LoadedNumber(), first);
    // After No the box goes back to the number of the report still shown. With the typed number
    // left there, the next save would be refused as a mismatch.
    EXPECT_EQ(form.DenNo->value(), first);
    EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), QStringLiteral("待機"));
    // Yes loads the other report.
    sink->shown.clear();
    sink->answers = {true};
    typeInto(form.DenNo, QString::number(second, 'f', 0));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{ask});
    EXPECT_EQ(form.LoadedNumber(), second);
    EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), QString());

    // A number with no report: refused, the loaded one back in the box.
    sink->shown.clear();
    // Refused before any question, as there is no report to load; the number of the loaded one
    // returns to the box.
    typeInto(form.DenNo, QStringLiteral("999"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("日報番号999の日報は登録されていません")});
    EXPECT_EQ(form.DenNo->value(), second);
    EXPECT_EQ(form.LoadedNumber(), second);
}

// The settings' 行数 sets the lines the screen shows at its next opening; a report saved with
// more lines than the screen shows is loaded with all of them, and a save keeps them.
TEST_F(E_UntenNippouTest, TheSettingsLineCountSetsTheLinesAndNoStoredLineIsDropped) {
    const auto reopen = [this](int lines) {
        // The form reads the line count when it is shown, so it is hidden and shown again. A form
        // already visible would not get another show event.
        DM->SetSetting(ctl::Gyou, lines);
        form.hide();
        form.show();
        QApplication::setActiveWindow(&form);
    };
    reopen(35);
    ASSERT_EQ(form.ddat.size(), 35);
    // 35 fares of 1,000, equal to the sum of the lines, so the save puts one question.
    typeHeader(35 * 1000);
    for (int i = 0; i < 35; ++i)
        typeLine(i, i % 2 ? QStringLiteral("7") : QStringLiteral("10"), 1000,
                 i == 34 ? QStringLiteral("最終行") : QString());
    // Down from the last line wraps to the first.
    form.ddat.at(34)->Tekiyou->setFocus();
    pressKey(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), form.ddat.at(0)->Tekiyou);
    save({true});
    const QList<double> numbers = reportsOfToday();
    ASSERT_EQ(numbers.size(), 1);
    const QString last = QStringLiteral("35|0010|1000|最終行|");
    ASSERT_EQ(storedLines(numbers.first()).size(), 35);
    EXPECT_TRUE(storedLines(numbers.first()).last().startsWith(last))
        << storedLines(numbers.first()).last().toStdString();

    // Back to 30 lines: the report still shows, and keeps, all 35.
    reopen(30);
    ASSERT_EQ(form.ddat.size(), 30);
    load(numbers.first());
    // The loaded report widens the screen beyond the setting. With 30 lines only, the save below
    // would drop the last five.
    ASSERT_EQ(form.ddat.size(), 35);
    EXPECT_EQ(form.ddat.at(34)->Tekiyou->text(), QStringLiteral("最終行"));
    typeInto(form.ddat.at(0)->Tekiyou, QStringLiteral("待機"));
    save({true});
    ASSERT_EQ(storedLines(numbers.first()).size(), 35);
    EXPECT_TRUE(storedLines(numbers.first()).last().startsWith(last));
    EXPECT_TRUE(storedLines(numbers.first()).first().contains(QStringLiteral("|待機|")));
    // A new report afterwards: the settings' 30 lines again.
    form.ClearBtnClick();
    reopen(30);
    EXPECT_EQ(form.ddat.size(), 30);
}

// F3 and the search list: another report is loaded over typed changes only when the clerk
// agrees.
TEST_F(E_UntenNippouTest, AReportChosenWithF3AsksFirstAboutChanges) {
    const auto [first, second] = twoReportsOfToday();
    ASSERT_NE(first, 0);
    const QString ask = QStringLiteral("入力中の内容は保存されていません\r\n"
                                       "破棄して日報番号%1の日報を呼び出してもよろしいですか？")
                            .arg(second, 0, 'f', 0);

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        load(first);
        typeInto(form.ddat.at(0)->Tekiyou, QStringLiteral("待機"));
        // Cleared after the first load, so the texts compared below come from the second load
        // only.
        sink->shown.clear();
        sink->answers = {yes};
        load(second);
        EXPECT_EQ(shown(), QStringList{ask});
        EXPECT_EQ(form.LoadedNumber(), yes ? second : first);
        EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), yes ? QString() : QStringLiteral("待機"));
    }
    // Nothing changed: no question.
    sink->shown.clear();
    // The loop ended with Yes, leaving the second report unchanged on screen, so loading another
    // one needs no question.
    load(first);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(form.LoadedNumber(), first);
}

TEST_F(E_UntenNippouTest, HeaderCodesLeftWithoutEnterAreFilledAndMustBeInTheirMasters) {
    // How the clerk leaves the box after typing the code.
    enum Leave { Tab, Click, SaveAtOnce };
    // Driver codes are filled to four digits and radio codes to three, so 1 becomes 0001 and 5
    // becomes 005. A code with a letter, x1, stays as typed.
    const struct {
        const char *name;
        QLineEdit *box;
        QString typed;
        Leave leave;
        QString filled;  // the box after leaving it
        QString message; // empty: the report is saved
    } cases[] = {
        {"driver, Tab", form.UntensyuCD, QStringLiteral("1"), Tab, QStringLiteral("0001"), {}},
        {"driver, click", form.UntensyuCD, QStringLiteral("1"), Click, QStringLiteral("0001"), {}},
        {"driver, F2 at once",
         form.UntensyuCD,
         QStringLiteral("1"),
         SaveAtOnce,
         QStringLiteral("0001"),
         {}},
        {"radio, Tab", form.MusenNo, QStringLiteral("12"), Tab, QStringLiteral("012"), {}},
        {"radio, F2 at once",
         form.MusenNo,
         QStringLiteral("12"),
         SaveAtOnce,
         QStringLiteral("012"),
         {}},
        {"unknown driver, Tab", form.UntensyuCD, QStringLiteral("9"), Tab, QStringLiteral("0009"),
         QStringLiteral("[必須]運転者コードが正しく設定されていません")},
        {"unknown driver, F2 at once", form.UntensyuCD, QStringLiteral("x1"), SaveAtOnce,
         QStringLiteral("x1"), QStringLiteral("[必須]運転者コードが正しく設定されていません")},
        {"unknown radio, click", form.MusenNo, QStringLiteral("5"), Click, QStringLiteral("005"),
         QStringLiteral("[必須]無線番号が正しく設定されていません")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.ClearBtnClick();
        // Gives a header that would be saved as it stands; the case then types over one box, so a
        // refusal can only come from that code.
        typeHeader(0);
        typeInto(c.box, c.typed);
        if (c.leave == Tab)
            pressKey(Qt::Key_Tab);
        else if (c.leave == Click)
            QTest::mouseClick(form.SoukouKm, Qt::LeftButton);
        // With F2 pressed at once the box has not been left yet, so the filling happens within the
        // save and is checked after it.
        if (c.leave != SaveAtOnce) {
            EXPECT_EQ(c.box->text(), c.filled) << "filled on leaving";
        }
        sink->shown.clear();
        sink->answers = {true};
        if (c.leave == SaveAtOnce)
            c.box->setFocus();
        else
            form.Gensyu->setFocus();
        pressKey(Qt::Key_F2);
        if (c.message.isEmpty()) {
            EXPECT_EQ(shown(), QStringList{kAskSave});
            const QList<double> reports = reportsOfToday();
            ASSERT_EQ(reports.size(), 1);
            TNippouHederRec h;
            ASSERT_TRUE(h.RecRead(reports.first(), 0));
            EXPECT_EQ(h.UNNTENNS(), QStringLiteral("0001"));
            EXPECT_EQ(h.MUSENS(), QStringLiteral("012"));
            // The vehicle shows that the radio was really looked up, not just padded.
            EXPECT_EQ(h.SYARYOUS(), QStringLiteral("3456"));
            TKinmuDataRec k;
            EXPECT_TRUE(k.RecRead(QStringLiteral("0001"), today, 0)) << "the driver's day";
            // The report saved by this case is removed again for the next one.
            TNippouHederRec().Rec_del(reports.first());
        } else {
            EXPECT_EQ(shown(), QStringList{c.message});
            EXPECT_EQ(QApplication::focusWidget(), c.box);
            EXPECT_EQ(c.box->text(), c.filled) << "the box keeps the code";
            EXPECT_TRUE(reportsOfToday().isEmpty());
        }
    }
}

TEST_F(E_UntenNippouTest, ALineCodeNotInItsMasterIsRefusedNamingTheLinesBox) {
    enum Leave { Tab, Click, SaveAtOnce };
    const struct {
        const char *name;
        int column;
        QString typed;
        Leave leave;
        QString message;
    } cases[] = {
        {"customer, Tab", TMeisaiData::ColCustomer, QStringLiteral("9999"), Tab,
         QStringLiteral("[必須]得意先コードが正しく設定されていません(2行目)")},
        {"customer, click", TMeisaiData::ColCustomer, QStringLiteral("55"), Click,
         QStringLiteral("[必須]得意先コードが正しく設定されていません(2行目)")},
        {"customer, F2 at once", TMeisaiData::ColCustomer, QStringLiteral("8"), SaveAtOnce,
         QStringLiteral("[必須]得意先コードが正しく設定されていません(2行目)")},
        {"departure, Tab", TMeisaiData::ColDeparture, QStringLiteral("44"), Tab,
         QStringLiteral("発地コードが正しく設定されていません(2行目)")},
        {"arrival, F2 at once", TMeisaiData::ColArrival, QStringLiteral("x"), SaveAtOnce,
         QStringLiteral("着地コードが正しく設定されていません(2行目)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.ClearBtnClick();
        // Both lines together make 6,000, so the mismatch question stays away and the code check
        // is the only one to speak.
        typeHeader(6000);
        typeLine(0, QStringLiteral("7"), 1000);
        TMeisaiData *line = form.ddat.at(1);
        if (c.column != TMeisaiData::ColCustomer)
            typeLine(1, QStringLiteral("10"), 5000);
        else
            typeInto(line->Ryoukin, QStringLiteral("5000"));
        QLineEdit *box = line->Control(c.column);
        typeInto(box, c.typed);
        if (c.leave == Tab)
            pressKey(Qt::Key_Tab);
        else if (c.leave == Click)
            QTest::mouseClick(line->Tekiyou, Qt::LeftButton);
        // Pressed while the focus is still in the code box. The save helper moves the focus first
        // and would turn this into an ordinary leave.
        if (c.leave == SaveAtOnce) {
            sink->shown.clear();
            sink->answers = {true};
            pressKey(Qt::Key_F2);
        } else {
            save({true});
        }
        EXPECT_EQ(shown(), QStringList{c.message});
        EXPECT_EQ(QApplication::focusWidget(), box);
        // Numbers are expected with leading zeros, 55 as 0055 and 8 as 0008, and letters as typed.
        EXPECT_EQ(box->text(), TCodeLookup::Padded(c.typed, 4)) << "the code stays on screen";
        EXPECT_TRUE(reportsOfToday().isEmpty()) << "nothing saved, nothing to bill";
    }

    // Known codes typed without Enter: filled, named, and the customer's billing date set.
    form.ClearBtnClick();
    typeHeader(1000);
    TMeisaiData *line = form.ddat.at(0);
    typeInto(line->TokuisakiCD, QStringLiteral("7"));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(line->TokuisakiCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(line->TokuisakiNM->text(), QStringLiteral("七福商事"));
    EXPECT_EQ(line->SeikyubiDigits(), DateToYmd(monthEnd(today)));
    typeInto(line->Ryoukin, QStringLiteral("1000"));
    // Left without Tab or Enter: the save helper's move to the number box is what triggers the
    // look-up and fills in the station name.
    typeInto(line->HacchiCD, QStringLiteral("3"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    ASSERT_EQ(reportsOfToday().size(), 1);
    TNippouDetailRec d;
    ASSERT_TRUE(d.RecRead(reportsOfToday().first(), 1, 0));
    EXPECT_EQ(d.M10_CODE(), QStringLiteral("0007"));
    EXPECT_EQ(d.M40_FCD(), QStringLiteral("0003"));
    EXPECT_EQ(d.M40_FNAME(), QStringLiteral("新宿駅"));
    EXPECT_EQ(d.SDATE(), monthEnd(today));
}

TEST_F(E_UntenNippouTest, AReportStoredBeforeTheCarryOverLimitCanBeNeitherSavedNorDeleted) {
    typeHeader(5000);
    typeLine(0, QStringLiteral("7"), 5000);
    save({true});
    const double number = reportsOfToday().first();
    // The report as stored before the limit moved past its day.
    const QDate limit = KurikoshiCutoff(today, KurikoshiEditBlock()).addDays(-1);
    TNippouHederRec old;
    ASSERT_TRUE(old.RecRead(number, 0));
    // Written through the record because the screen refuses such a date. This write adds a
    // version, so the state to compare with is taken after it.
    old.setDATES(limit);
    ASSERT_TRUE(old.RecWrite());
    const QStringList before = reportState(number);
    const QString prefix = QStringLiteral("データ繰越日より前の日付(") +
                           limit.toString(QStringLiteral("yyyy/MM/dd")) +
                           QStringLiteral("以前)の日報は");

    const struct {
        int key;
        QString message;
    } cases[] = {
        {Qt::Key_F2, prefix + QStringLiteral("変更できません")},
        {Qt::Key_F5, prefix + QStringLiteral("削除できません")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        load(number);
        ASSERT_EQ(form.NSHiduke->date(), limit);
        // The date on screen moved into the open period: the stored report still decides.
        form.NSHiduke->setDate(today);
        sink->shown.clear();
        // The refusal must come without a question; these answers would let a save or delete run
        // through if it got that far.
        sink->answers = {true, true};
        form.DenNo->setFocus();
        pressKey(c.key);
        EXPECT_EQ(shown(), QStringList{c.message});
        EXPECT_EQ(QApplication::focusWidget(), form.NSHiduke);
        EXPECT_EQ(reportState(number), before);
    }
}

TEST_F(E_UntenNippouTest, HistoryCheckModePagesThroughTheStoredVersionsOfAReport) {
    typeHeader(5000);
    typeLine(0, QStringLiteral("7"), 5000);
    save({true});
    const double number = reportsOfToday().first();
    load(number);
    typeInto(form.Misyu, QStringLiteral("8000"));
    // Customer 0010 with 3,000 brings the sum to 8,000. The two versions thus differ in amount and
    // in number of lines, so a page shows clearly which one is on screen.
    typeLine(1, QStringLiteral("10"), 3000);
    save({true});

    load(number);
    // Puts the version shown, the amount and the customers into one text. A header that paged
    // without its lines, or the reverse, would not match.
    const auto seen = [this] {
        QStringList customers;
        for (const TMeisaiData *line : std::as_const(form.ddat))
            if (!line->Customer().isEmpty())
                customers << line->Customer();
        return form.StatusText(0) + QLatin1Char(' ') + form.Misyu->text() + QLatin1Char(' ') +
               customers.join(QLatin1Char(','));
    };
    QStringList pages{seen()};
    // Yes to the question that the click on the status bar puts before the mode is switched on.
    sink->answers = {true};
    QTest::mouseClick(form.StatusBar, Qt::LeftButton);
    ASSERT_TRUE(form.HistoryCheckMode());
    for (int key :
         {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home}) {
        // From the second line's customer code, where Home otherwise copies the line above.
        form.ddat.at(1)->TokuisakiCD->setFocus();
        pressKey(key);
        pages << seen();
    }
    // The first text is the screen before paging, the rest follow the five keys. The second Page
    // Up finds no older version and stays on 1/1; Page Down and Home both lead back to 0/1, the
    // live version.
    EXPECT_EQ(pages, (QStringList{"履歴：0/1 8,000 0007,0010", "履歴：1/1 5,000 0007",
                                  "履歴：1/1 5,000 0007", "履歴：0/1 8,000 0007,0010",
                                  "履歴：1/1 5,000 0007", "履歴：0/1 8,000 0007,0010"}));
    EXPECT_EQ(form.ddat.at(1)->TokuisakiCD->text(), QStringLiteral("0010"))
        << "Home pages to the live version, it copies no line";
}

// Another PC saves the report shown: the save is refused naming that PC, what was typed stays
// and nothing is written; Yes loads the stored report.
TEST_F(E_UntenNippouTest, ASaveOverAnotherPCsChangeIsRefusedKeepsWhatWasTypedAndYesReloads) {
    typeHeader(5000);
    typeLine(0, QStringLiteral("7"), 5000);
    save({true});
    const QList<double> reports = reportsOfToday();
    ASSERT_EQ(reports.size(), 1);
    const double number = reports.first();
    load(number);
    {
        const QString me = t->MyNameIs;
        // Records written from here on carry this name as the PC that saved them. It is put back
        // before the screen saves, or both changes would come from one PC.
        t->MyNameIs = QStringLiteral("PC-B");
        TNippouHederRec other;
        // Read before it is written, so this save starts from the current version and is accepted.
        // It is the entry screen's copy that becomes outdated.
        ASSERT_TRUE(other.RecRead(number, 0));
        other.setSOUKOU(200);
        EXPECT_TRUE(other.RecWrite());
        t->MyNameIs = me;
    }
    TNippouHederRec live;
    ASSERT_TRUE(live.RecRead(number, 0));
    // Built from the stored version because the text includes details of the other save that a
    // test cannot know beforehand. The start with the PC's name is checked on its own below.
    const QString refusal =
        SaveConflict::messageFor(SaveConflict::Kind::Changed, live.ReadVersion(), false);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("他の端末で変更されています（PC-B ")));

    typeInto(form.SoukouKm, QStringLiteral("190"));
    typeInto(form.ddat.at(0)->Tekiyou, QStringLiteral("待機"));
    // Yes to saving, then No to loading the stored report.
    save({true, false});
    EXPECT_EQ(shown(), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.SoukouKm->value(), 190) << "typed, kept";
    EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), QStringLiteral("待機"));
    EXPECT_EQ(form.DenNo->value(), number);
    ASSERT_TRUE(live.RecRead(number, 0));
    EXPECT_EQ(live.SOUKOU(), 200);
    // Version 1 comes from the other PC's save; a second one would mean that the refused save had
    // written.
    EXPECT_EQ(live.HistoryMax(number), 1) << "nothing written";
    EXPECT_EQ(storedLines(number),
              QStringList{"1|0007|5000||" + monthEnd(today).toString(Qt::ISODate)});

    // The screen still rests on the outdated version, so the same save is refused again. Yes now
    // replaces the typed 190 and the remark with what is stored.
    save({true, true});
    EXPECT_EQ(shown(), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.DenNo->value(), number);
    EXPECT_EQ(form.SoukouKm->value(), 200);
    EXPECT_EQ(form.ddat.at(0)->Tekiyou->text(), QString());
}

} // namespace
} // namespace vornex::test
