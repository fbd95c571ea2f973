// The base form: status bar, Enter navigation, wheel scrolling, action-log lines, progress
// display, report variables and print set-up, the date memory.

#include "Base.h"
#include "FrameworkTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// A message box that no test expected would wait for a click that never comes: outside a
// test's own recording sink, every box fails the test and answers No.
class UnexpectedMessageSink final : public MessageSink {
public:
    // ADD_FAILURE does not stop the test, so the remaining checks still run after the No.
    bool show(MessageKind, const QString &text) override {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        return false;
    }
};

class NoDialogsEnvironment final : public testing::Environment {
public:
    // Runs once, before the first test. A test that expects messages puts its own sink in place
    // for its scope.
    void SetUp() override { setMessageSink(std::make_shared<UnexpectedMessageSink>()); }
};

// Initialising this variable registers the environment before main runs the tests. The pointer
// itself is never read, and GoogleTest owns the object, so it must not be deleted here.
[[maybe_unused]] testing::Environment *const noDialogs =
    testing::AddGlobalTestEnvironment(new NoDialogsEnvironment);

// A base form with four fields, one of them disabled and one hidden, in this tab order:
// First, Disabled, Middle, Hidden, Last.
class FieldsForm : public TBaseForm {
public:
    // Qt's tab order follows the order of creation, so the order of the names in this loop is the
    // tab order the tests expect. The names are also the keys for field().
    FieldsForm() : TBaseForm(QStringLiteral("入力テスト")) {
        auto *layout = new QVBoxLayout(ClientPanel);
        for (const char *name : {"First", "Disabled", "Middle", "Hidden", "Last"}) {
            auto *edit = new QLineEdit(ClientPanel);
            edit->setObjectName(QString::fromLatin1(name));
            layout->addWidget(edit);
            fields.append(edit);
        }
        // Indexes 1 and 3 are Disabled and Hidden. A child hidden explicitly stays hidden when the
        // form is shown later.
        fields[1]->setEnabled(false);
        fields[3]->setVisible(false);
        List = new QTableView(ClientPanel);
        // Without this the list would be a tab stop after Last, and Enter there would not wrap
        // round to First.
        List->setFocusPolicy(Qt::NoFocus);
        // 200 rows are far more than the window can show, so the list has room to scroll.
        auto *model = new QStandardItemModel(200, 2, List);
        for (int r = 0; r < 200; ++r)
            model->setItem(r, 0, new QStandardItem(QString::number(r)));
        List->setModel(model);
        layout->addWidget(List);
    }
    // Returns null for a name the constructor did not create.
    QLineEdit *field(const char *name) const {
        return findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    QList<QLineEdit *> fields;
    QTableView *List = nullptr;
};

// Focus changes take effect only in the active window, so tests that check focusWidget() must show
// the form this way.
void showActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
}

TEST(BaseForm, EnterMovesToTheNextTabStopAndWrapsRound) {
    // Declared before the form, so the folder is still there when the form's destructor runs.
    const TestProgramDir folder;
    struct Case {
        const char *from;
        Qt::KeyboardModifiers modifiers;
        int key;
        const char *to;
    };
    // The rows cover both directions and both ends of the chain. In the last one, Shift+Enter from
    // Last steps back over Hidden and stops at Middle.
    const Case cases[] = {
        {"First", Qt::NoModifier, Qt::Key_Return, "Middle"},  // skips the disabled field
        {"Middle", Qt::NoModifier, Qt::Key_Enter, "Last"},    // keypad Enter; skips the hidden one
        {"Last", Qt::NoModifier, Qt::Key_Return, "First"},    // wraps to the first tab stop
        {"First", Qt::ShiftModifier, Qt::Key_Return, "Last"}, // Shift+Enter wraps backwards
        {"Last", Qt::ShiftModifier, Qt::Key_Return, "Middle"},
    };
    FieldsForm form;
    showActive(form);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        form.field(c.from)->setFocus();
        // A known text in the field shows whether the key changed it.
        form.field(c.from)->setText(QStringLiteral("x"));
        QTest::keyClick(form.field(c.from), Qt::Key(c.key), c.modifiers);
        // Stops here when nothing has the focus, since the next line uses the pointer.
        ASSERT_NE(form.focusWidget(), nullptr);
        EXPECT_EQ(form.focusWidget()->objectName(), QString::fromLatin1(c.to));
        // The Enter is consumed: the field it was typed into is unchanged.
        EXPECT_EQ(form.field(c.from)->text(), QStringLiteral("x"));
    }
}

// The counterpart of the Enter test: the form's key handling must let ordinary characters through
// and leave the focus where it is.
TEST(BaseForm, OtherCharactersReachTheFieldUnchanged) {
    const TestProgramDir folder;
    FieldsForm form;
    showActive(form);
    form.field("First")->setFocus();
    QTest::keyClicks(form.field("First"), QStringLiteral("ab1"));
    EXPECT_EQ(form.field("First")->text(), QStringLiteral("ab1"));
    EXPECT_EQ(form.focusWidget(), form.field("First"));
}

// One notch is a delta of 120, and a negative delta scrolls down. Qt by itself usually moves three
// lines per notch, so a step of one row shows that the form handles the wheel.
TEST(BaseForm, OneWheelTurnOverAListScrollsItByOneRow) {
    const TestProgramDir folder;
    FieldsForm form;
    showActive(form);
    QWidget *viewport = form.List->viewport();
    // sendEvent delivers the event before it returns, so the top row can be checked straight after
    // a turn.
    auto turn = [&](int delta) {
        const QPointF pos(5, 5);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    // rowAt(0) is the row at the upper edge of the viewport, that is, the first one in view.
    ASSERT_EQ(form.List->rowAt(0), 0);
    turn(-120);
    EXPECT_EQ(form.List->rowAt(0), 1);
    // Down to row 2 and back up to row 1: both directions move by the same single row.
    turn(-120);
    turn(120);
    EXPECT_EQ(form.List->rowAt(0), 1);
    turn(120);
    turn(120); // already at the top
    EXPECT_EQ(form.List->rowAt(0), 0);
}

TEST(BaseForm, StatusBarShowsVersionAndDatabase) {
    TestDataModule t;
    // The form is never shown here, so the panels, the size and the font must already be set by
    // the constructor.
    TBaseForm form(QStringLiteral("状態"));
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("Ver. ") + GetVersionInfoText(3));
    // The line above compares the panel with the function's own result and would pass for an empty
    // version too. This one pins the start of the text.
    EXPECT_TRUE(form.StatusPanel0->text().startsWith(QStringLiteral("Ver. 2.")));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Database : ") + t.database().path());
    EXPECT_EQ(form.size(), QSize(1078, 623));
    EXPECT_EQ(form.font().pixelSize(), 16);
}

// The constructor logs [start], each show [show], close() and reject() one [close] each, and the
// destructor [end].
TEST(BaseForm, LogsEachStageOfTheWindowsLife) {
    const TestProgramDir folder;
    {
        // The inner block destroys the form before the log is read; without it the [end] line
        // would be missing.
        TBaseForm form(QStringLiteral("日報一覧"));
        EXPECT_FALSE(form.showflg);
        form.show();
        EXPECT_TRUE(form.showflg);
        form.close();
        EXPECT_TRUE(form.showflg); // never reset
        form.show();
        form.reject();
    }
    // Each log line has two space-separated parts before the stage. Taking everything from the
    // third part on keeps a title whole even if it contains spaces.
    const QStringList lines = actionLog().split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    QStringList stages;
    for (const QString &line : lines)
        stages << line.section(QLatin1Char(' '), 2).trimmed();
    EXPECT_EQ(stages, (QStringList{"[start]日報一覧", "[show]日報一覧", "[close]日報一覧",
                                   "[show]日報一覧", "[close]日報一覧", "[end]日報一覧"}));
}

TEST(BaseForm, ProgressDisplayTruncatesThePercentAndGivesTheHostBack) {
    const TestProgramDir folder;
    TBaseForm form(QStringLiteral("進捗"));
    // isVisible() is true only when all parents are visible, so the form must be shown before the
    // host can be checked.
    form.show();
    auto *host = new QLabel(form.ClientPanel);
    host->setGeometry(10, 10, 300, 20);
    // The host starts hidden, so ProgressEnd has to hide it again. The end of the test covers a
    // host that was visible beforehand.
    host->hide();

    form.ProgressStart(host, 3);
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(form.ProgressBar1->isVisible());
    EXPECT_EQ(form.ProgressBar1->parentWidget(), host);
    EXPECT_EQ(form.ProgressBar1->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Two of three steps are 66.67 percent: truncated this gives 66, while rounding would give 67.
    const QStringList expected = {QStringLiteral("33 %"), QStringLiteral("66 %"),
                                  QStringLiteral("100 %")};
    for (const QString &text : expected) {
        form.ProgressInc();
        EXPECT_EQ(form.PercentLabel->text(), text);
    }
    form.ProgressEnd();
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(form.ProgressBar1->isVisible());
    EXPECT_FALSE(form.PercentLabel->isVisible());
    // A null cursor shows that the wait cursor was taken back as often as it was set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A second display in a visible host leaves it visible.
    host->show();
    // With a total of 0 there is no share to work out, and the label stays at 0 % after a step.
    form.ProgressStart(host, 0);
    form.ProgressInc();
    EXPECT_EQ(form.PercentLabel->text(), QStringLiteral("0 %"));
    form.ProgressEnd();
    EXPECT_TRUE(host->isVisible());
}

// --- Report variables ---------------------------------------------------------------------------

std::optional<Value> askVariable(TBaseForm &form, const QString &name) {
    // Starts empty, so a result without a value means that the form did not answer this name.
    std::optional<Value> value;
    form.frxRepoGetValue(name, value, reporting::VariableRequest{name});
    return value;
}

TEST(BaseForm, AnswersTheCompanyVariablesFromTheControlStore) {
    TestDataModule t;
    t->SetCtlStr(QStringLiteral("Company"), QStringLiteral("山田交通株式会社"));
    t->SetCtlStr(QStringLiteral("PostNo"), QStringLiteral("100-0001"));
    t->SetCtlStr(QStringLiteral("Address"), QStringLiteral("東京都千代田区1-1"));
    t->SetCtlStr(QStringLiteral("TelNo"), QStringLiteral("03-1111-2222"));
    t->SetCtlStr(QStringLiteral("FaxNo"), QStringLiteral("03-1111-3333"));
    t->SetCtlStr(QStringLiteral("Ginkou"), QStringLiteral("みずほ銀行"));
    t->SetCtlStr(QStringLiteral("Siten"), QStringLiteral("本店"));
    t->SetCtlStr(QStringLiteral("Syurui"), QStringLiteral("普通"));
    t->SetCtlStr(QStringLiteral("Kouzabangou"), QStringLiteral("1234567"));
    t->SetCtlStr(QStringLiteral("Meigi"), QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
    // Typed in full-width characters with a space in between; the report must show T1234567890123,
    // in half-width and without the space. The account number goes the other way, from 1234567 to
    // full-width digits.
    t->SetCtlStr(QStringLiteral("Tourokubango"), QStringLiteral("Ｔ１２３４ ５６７８９０１２３"));
    TBaseForm form(QStringLiteral("帳票"));
    // PosAddTel puts two full-width spaces between telephone and fax, TelNoFaxNo just one. The
    // line breaks inside the pieces are CR LF.
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"Company", "山田交通株式会社"},
        {"PostNo", "〒100-0001"},
        {"Address", "東京都千代田区1-1"},
        {"TelNo", "TEL.03-1111-2222"},
        {"FaxNo", "FAX.03-1111-3333"},
        {"PosAdd", "〒100-0001 東京都千代田区1-1"},
        {"PosAddTel", "〒100-0001 東京都千代田区1-1\r\nTEL.03-1111-2222　　FAX.03-1111-3333"},
        {"TelNoFaxNo", "TEL.03-1111-2222　FAX.03-1111-3333"},
        {"furikomisaki", "振込先：みずほ銀行 本店 普通１２３４５６７\r\n口座名義：ﾔﾏﾀﾞｺｳﾂｳ"},
        {"tourokubango", "登録番号 T1234567890123"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = askVariable(form, QString::fromUtf8(c.name));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toString(), QString::fromUtf8(c.expected));
    }
    // The time changes from run to run, so only the format is checked: a text that does not fit
    // the pattern parses to an invalid date.
    const auto stamp = askVariable(form, QStringLiteral("Timestamp"));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_TRUE(
        QDateTime::fromString(stamp->toString(), QStringLiteral("yyyy/MM/dd HH:mm")).isValid())
        << stamp->toString().toStdString();
}

TEST(BaseForm, EmptyCompanyDataGivesEmptyPiecesNotBareCaptions) {
    TestDataModule t;
    TBaseForm form(QStringLiteral("帳票"));
    // Captions such as TEL. vanish with their data, but the separators of the joined pieces stay:
    // PosAdd is a single space, and PosAddTel keeps its line break and two full-width spaces.
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"Company", "フェルンクロフト"},
        {"PostNo", ""},
        {"TelNo", ""},
        {"FaxNo", ""},
        {"PosAdd", " "},
        {"PosAddTel", " \r\n　　"},
        {"TelNoFaxNo", "　"},
        {"tourokubango", ""},
        {"furikomisaki", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = askVariable(form, QString::fromUtf8(c.name));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toString(), QString::fromUtf8(c.expected));
    }
    // The default company name is stored by the first read.
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("x")),
              QStringLiteral("フェルンクロフト"));
}

TEST(BaseForm, LeavesVariablesItDoesNotKnowUntouched) {
    TestDataModule t;
    TBaseForm form(QStringLiteral("帳票"));
    // Names are matched by exact case: company and timestamp are left alone although Company and
    // Timestamp are answered.
    for (const char *name : {"company", "COMPANY", "Title", "val1", "timestamp", ""}) {
        SCOPED_TRACE(name);
        // Starting from a value shows both kinds of interference, overwriting it and clearing it.
        std::optional<Value> value = Value(QStringLiteral("before"));
        form.frxRepoGetValue(QString::fromLatin1(name), value, {});
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toString(), QStringLiteral("before"));
    }
}

TEST(BaseForm, PrintingSetupWarnsOnlyWhenTheModeHasNoPrinter) {
    // Only mode 2 uses the A4R entry, the one printer set below. The other modes, 0 among them,
    // must warn and fall back to the default printer.
    const struct {
        int mode;
        bool warned;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {0, true}};
    TestDataModule t;
    t->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"),
                        QStringLiteral("OfficeLaser"));
    TBaseForm form(QStringLiteral("帳票"));
    DataSet rows;
    rows.addColumn(QStringLiteral("NAME"), Value::Type::Text);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // A new sink for each mode, so that the expected list holds the messages of this call
        // alone.
        ScopedRecordingSink sink;
        form.PrintingSetup(QStringLiteral("日報一覧"), QStringLiteral("\\99NoSuchTemplate.fr3"),
                           rows, c.mode);
        const QStringList expected =
            c.warned ? QStringList{QStringLiteral("プリンターが設定されていません\r\n"
                                                  "デフォルトプリンターを使用します")}
                     : QStringList{};
        EXPECT_EQ(shownTexts(*sink), expected);
        EXPECT_EQ(form.frxRepo.name(), QStringLiteral("日報一覧"));
        // The same form serves all modes, so this also checks that the printer of mode 2 is not
        // carried over into mode 3.
        EXPECT_EQ(form.frxRepo.printerName(), c.warned ? QString() : QStringLiteral("OfficeLaser"));
        EXPECT_FALSE(form.frxRepo.hasTemplate()); // missing template: empty report, no message
    }
}

TEST(BaseForm, ChangeDateFormatShowsYearAndMonth) {
    // The month is padded to two digits and the day, here the 10th, is left out of the text.
    QDateEdit picker(QDate(2024, 2, 10));
    TBaseForm::ChangeDateFormat(&picker);
    EXPECT_EQ(picker.text(), QStringLiteral("2024年02月"));
}

// --- Date memory --------------------------------------------------------------------------------

TEST(BaseForm, DateMemoryDefaultsWhenNothingIsStored) {
    TestDataModule t;
    const QDate today = QDate::currentDate();
    // Without stored dates, the single date falls back to the first of the current month and the
    // start of the range to today.
    EXPECT_EQ(TBaseForm::LoadHiduke(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), today);
    // The end of the range falls back to the last day of the month of the date passed in: 29
    // February in 2024, 28 in 2023. A date already at the end of its month stays, also on 31
    // December.
    const struct {
        QDate d1;
        QDate expected;
    } cases[] = {
        {QDate(2024, 2, 10), QDate(2024, 2, 29)},
        {QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {QDate(2024, 12, 31), QDate(2024, 12, 31)},
        {QDate(2024, 4, 30), QDate(2024, 4, 30)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBaseForm::LoadHidukeTo(c.d1), c.expected) << c.d1.toString().toStdString();
}

TEST(BaseForm, DateMemoryKeepsDatesInTheReportSetIniUntilErased) {
    TestDataModule t;
    TBaseForm::SaveHiduke(QDate(2023, 11, 5));
    TBaseForm::SaveHidukeFromTo(QDate(2023, 10, 1), QDate(2023, 10, 15));
    // Dates are kept as eight digits without separators.
    EXPECT_EQ(t->ini2->ReadString(QStringLiteral("Kioku"), QStringLiteral("Hiduke"), {}),
              QStringLiteral("20231105"));
    // A new window reads what another one stored.
    EXPECT_EQ(TBaseForm::LoadHiduke(), QDate(2023, 11, 5));
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), QDate(2023, 10, 1));
    // The argument matters only when nothing is stored. Here the stored 15 October wins over the
    // end of February 2024.
    EXPECT_EQ(TBaseForm::LoadHidukeTo(QDate(2024, 2, 10)), QDate(2023, 10, 15));

    TBaseForm::DeleteHidukeFromTo();
    // The whole section goes, so the single date saved above is erased along with the range.
    EXPECT_FALSE(t->ini2->SectionExists(QStringLiteral("Kioku")));
    EXPECT_EQ(TBaseForm::LoadHidukeTo(QDate(2024, 2, 10)), QDate(2024, 2, 29));
}

TEST(BaseForm, DateMemoryTreatsAnUnreadableValueAsMissing) {
    TestDataModule t;
    t->ini2->WriteString(QStringLiteral("Kioku"), QStringLiteral("HidukeFrom"),
                         QStringLiteral("garbage"));
    // Text that is not a date gives the same default as a missing entry.
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), QDate::currentDate());
}

} // namespace
} // namespace vornex::test
