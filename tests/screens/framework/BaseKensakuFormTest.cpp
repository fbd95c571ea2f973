// The search list: its query, the one-result choice, Esc, keys, sorting, failures.

#include "BaseKensaku.h"
#include "FrameworkTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Follows a search from the typed keyword to the chosen row. BuildSearch turns the table, keyword
// and boxes into SQL and three patterns, SearchBtnClick runs it and fills DataModel, and the
// choice ends up in res1 and res2. A single hit is only preset while the window is hidden but
// closes it once it is shown, so the order of SearchBtnClick and showActive matters in these
// tests. The window tests build TestDataModule first, since the form and the records work on its
// database and ini files.
TEST(TBaseKensakuForm, BuildsTheSearchFromTableKeywordAndBoxes) {
    // k1 is the pattern for the code, k2 for the name and k3 for the reading. The code width
    // counts a full-width character as two: for M10 with width 4, 123456 is cut to 1234 but やまだ to
    // やま. The fuzzy box puts % at both ends. Blanks around the keyword are dropped, and only k3
    // turns ＡＢ into half-width AB.
    const struct {
        const char *table;
        const char *keyword;
        bool fuzzy;
        const char *k1;
        const char *k2;
        const char *k3;
    } cases[] = {
        // The code part is cut to the table's code width.
        {"M20", "123", false, "12%", "123%", "123%"},
        {"M10", "123456", false, "1234%", "123456%", "123456%"},
        {"M50", "1234", false, "123%", "1234%", "1234%"},
        {"M20", "ab", true, "%ab%", "%ab%", "%ab%"},
        // Hiragana looks for the half-width katakana reading.
        {"M10", "やまだ", false, "やま%", "やまだ%", "ﾔﾏﾀﾞ%"},
        {"M30", "  ＡＢ  ", false, "ＡＢ%", "ＡＢ%", "AB%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.keyword);
        const auto q = TBaseKensakuForm::BuildSearch(QString::fromLatin1(c.table),
                                                     QString::fromUtf8(c.keyword), c.fuzzy, false);
        EXPECT_EQ(q.keyword1, QString::fromUtf8(c.k1));
        EXPECT_EQ(q.keyword2, QString::fromUtf8(c.k2));
        EXPECT_EQ(q.keyword3, QString::fromUtf8(c.k3));
    }
    // A keyword of blanks counts as none, so the SQL has no condition. The last argument asks for
    // the order by reading.
    const auto all =
        TBaseKensakuForm::BuildSearch(QStringLiteral("M50"), QStringLiteral(" "), false, true);
    EXPECT_EQ(all.sql, QStringLiteral("SELECT M50_CODE,M50_SYARYOU,M50_KANA\nFROM M50v\n"
                                      "ORDER BY M50_KANA"));
}

// Departments 12 営業, 13 総務, 21 経理 with their readings.
void storeDepartments() {
    // The readings are stored in half-width katakana, the form that searches convert hiragana to.
    // Their order, 12, 21, 13, differs from the order of the codes, so the tests can tell the two
    // sort orders apart.
    const struct {
        const char *code, *name, *kana;
    } rows[] = {{"12", "営業", "ｴｲｷﾞｮｳ"}, {"13", "総務", "ｿｳﾑ"}, {"21", "経理", "ｹｲﾘ"}};
    for (const auto &r : rows) {
        TBusyoRec rec;
        rec.setCODES(QString::fromUtf8(r.code));
        rec.setNAMES(QString::fromUtf8(r.name));
        rec.setKANAS(QString::fromUtf8(r.kana));
        ASSERT_TRUE(rec.RecWrite());
    }
}

// Reads column 0 in the model's current order, so a comparison checks the sorting as well as the
// hits.
QStringList codesShown(const TBaseKensakuForm &form) {
    QStringList codes;
    for (int r = 0; r < form.DataModel->rowCount(); ++r)
        codes << form.DataModel->text(r, 0);
    return codes;
}

// Returns a form that is neither shown nor searched: the keyword is only filled in, and the test
// decides when the search runs.
std::unique_ptr<TBaseKensakuForm> searchList(const QString &keyword = {}) {
    auto form = std::make_unique<TBaseKensakuForm>(QStringLiteral("部署検索"));
    form->TBLNM = QStringLiteral("M20");
    form->KeyWordStr->setText(keyword);
    return form;
}

// Key presses and focus checks need the form to be the active window.
void showActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
}

TEST(TBaseKensakuForm, FindsByCodeNameOrReading) {
    TestDataModule t;
    storeDepartments();
    // Without the fuzzy box a keyword must match from the start: 1 finds 12 and 13 but not 21, and
    // 務 finds nothing because 総務 begins with another character. With it, ｳ is found inside ｴｲｷﾞｮｳ
    // and ｿｳﾑ but not in ｹｲﾘ.
    const struct {
        const char *keyword;
        bool fuzzy;
        bool kanaOrder;
        QStringList codes;
    } cases[] = {
        {"", false, false, {"12", "13", "21"}},
        {"", false, true, {"12", "21", "13"}}, // ｴ, ｹ, ｿ
        {"1", false, false, {"12", "13"}},
        {"けいり", false, false, {"21"}},
        {"務", false, false, {}},
        {"務", true, false, {"13"}},
        {"ｳ", true, false, {"12", "13"}},
    };
    ScopedRecordingSink sink;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        auto form = searchList(QString::fromUtf8(c.keyword));
        form->Aimai->setChecked(c.fuzzy);
        form->KanaJyunChk->setChecked(c.kanaOrder);
        form->SearchBtnClick();
        EXPECT_EQ(codesShown(*form), c.codes);
        // No message comes up, even when the search finds nothing.
        EXPECT_EQ(shownTexts(*sink), QStringList{});
        sink->shown.clear();
    }
}

// A single hit found before showing fills res1 and res2 and leaves the window hidden, so the
// result is there without the list being opened.
TEST(TBaseKensakuForm, OneResultBeforeShowingIsPresetAndEscEmptiesIt) {
    TestDataModule t;
    storeDepartments();
    ScopedRecordingSink sink;
    auto form = searchList(QStringLiteral("21"));
    form->SearchBtnClick();
    EXPECT_EQ(form->res1, QStringLiteral("21"));
    EXPECT_EQ(form->res2, QStringLiteral("経理"));
    EXPECT_FALSE(form->isVisible());

    showActive(*form);
    EXPECT_EQ(form->focusWidget(), form->KeyWordStr);
    QTest::keyClick(form->KeyWordStr, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // Esc must clear the preset too, or a cancelled search would still look like a choice of 21.
    EXPECT_TRUE(form->res1.isEmpty());
    EXPECT_TRUE(form->res2.isEmpty());
    EXPECT_TRUE(sink->shown.isEmpty()); // no question before closing a search list
}

TEST(TBaseKensakuForm, OneResultWhileShownChoosesItAndCloses) {
    TestDataModule t;
    ScopedRecordingSink sink;
    storeDepartments();
    auto form = searchList();
    // The empty keyword finds three departments, so nothing is chosen before the window opens.
    form->SearchBtnClick();
    showActive(*form);
    form->KeyWordStr->setFocus();
    QTest::keyClicks(form->KeyWordStr, QStringLiteral("13"));
    // Return runs the search again with 13; its one hit is taken at once and the dialog ends as
    // accepted.
    QTest::keyClick(form->KeyWordStr, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->res1, QStringLiteral("13"));
    EXPECT_EQ(form->res2, QStringLiteral("総務"));
}

TEST(TBaseKensakuForm, KeysMoveFromKeywordToListAndChoose) {
    TestDataModule t;
    ScopedRecordingSink sink;
    storeDepartments();
    auto form = searchList();
    form->SearchBtnClick();
    showActive(*form);
    form->KeyWordStr->setFocus();
    QTest::keyClick(form->KeyWordStr, Qt::Key_Return); // several rows: the list takes the focus
    EXPECT_EQ(form->focusWidget(), form->DataList);
    EXPECT_TRUE(form->isVisible());

    // The Return above moved the focus to the list, so it is put back to try the Down key from the
    // keyword box.
    form->KeyWordStr->setFocus();
    QTest::keyClick(form->KeyWordStr, Qt::Key_Down);
    EXPECT_EQ(form->focusWidget(), form->DataList);
    // If nothing is selected, value(0) gives an invalid index with row -1, so the check fails
    // without a crash.
    EXPECT_EQ(form->DataList->selectionModel()->selectedRows().value(0).row(), 0);
    // Up from row 0 wraps to row 2, which holds code 21, the result expected below.
    QTest::keyClick(form->DataList, Qt::Key_Up); // from the first row to the last
    EXPECT_EQ(form->DataList->selectionModel()->selectedRows().value(0).row(), 2);
    QTest::keyClick(form->DataList, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->res1, QStringLiteral("21"));
}

TEST(TBaseKensakuForm, ColumnClicksSortAscendingThenDescending) {
    TestDataModule t;
    ScopedRecordingSink sink;
    storeDepartments();
    auto form = searchList();
    form->SearchBtnClick();
    showActive(*form);
    QHeaderView *header = form->DataList->horizontalHeader();
    // sort is the column number plus one, negative for descending; counting from one lets column 0
    // carry a sign and leaves 0 for unsorted. A click on another column starts ascending again,
    // even after a descending sort.
    const struct {
        int column;
        int sort;
        QStringList codes;
    } clicks[] = {
        {0, 1, {"12", "13", "21"}},
        {0, -1, {"21", "13", "12"}},
        {2, 3, {"12", "21", "13"}},
        {2, -3, {"13", "21", "12"}},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.sort);
        // Aims a few pixels inside the left edge of the section and at half its height. The click
        // goes to the viewport, which is the widget that receives a header's mouse events.
        const QPoint at(header->sectionViewportPosition(c.column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(form->ListViewSort, c.sort);
        EXPECT_EQ(codesShown(*form), c.codes);
    }
}

// As text, 1,000 comes before 200 because 1 sorts before 2. A negative sort turns the result
// round, and 0 makes all rows equal.
TEST(TListModel, ComparesShownNumbersAsText) {
    const struct {
        const char *a, *b;
        int sort;
        int sign;
    } cases[] = {
        {"1,000", "200", 1, -1}, {"1,000", "200", -1, 1}, {"b", "a", 1, 1},
        {"x", "y", 0, 0},        {"same", "same", 1, 0},
    };
    for (const auto &c : cases) {
        const int result =
            TListModel::CompareRows({QString::fromLatin1(c.a)}, {QString::fromLatin1(c.b)}, c.sort);
        // Only the sign is compared, since the size of the result carries no meaning.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b << " " << c.sort;
    }
}

TEST(TBaseKensakuForm, AFailedSearchKeepsTheRowsAndReportsTheError) {
    TestDataModule t;
    storeDepartments();
    auto form = searchList();
    form->SearchBtnClick();
    ASSERT_EQ(form->DataModel->rowCount(), 3);
    ScopedRecordingSink sink;
    // A well-formed name, so the query does reach the database and fails there.
    form->TBLNM = QStringLiteral("M99"); // no such view
    form->SearchBtnClick();
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_TRUE(sink->shown.at(0).text.startsWith(QStringLiteral("検索に失敗しました\r\n")));
    // The three rows of the earlier search stay in the list, and the failed statement is written
    // to Error.SQL.
    EXPECT_EQ(form->DataModel->rowCount(), 3);
    EXPECT_TRUE(QFile::exists(t.folder().file(QStringLiteral("Error.SQL"))));
    // A table name that is not a plain name never reaches the database.
    form->TBLNM = QStringLiteral("M20v; DELETE FROM M20");
    form->SearchBtnClick();
    // Still the one message from before: this search ends without a second one.
    EXPECT_EQ(sink->shown.size(), 1);
}

TEST(TBaseKensakuForm, FuzzyBoxStartsFromTheIniAndStartIsLoggedWhenShown) {
    TestDataModule t;
    // Must be written before the form is built, because the constructor reads it.
    t->ini->WriteBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), true);
    auto form = searchList();
    EXPECT_TRUE(form->Aimai->isChecked());
    // The start is logged on showing, so a form that only presets a result leaves no [start] line.
    EXPECT_FALSE(actionLog().contains(QStringLiteral("[start]部署検索")));
    // isVisibleTo tells whether the bar would appear once the form is shown; isVisible would be
    // false for any child of a hidden form.
    EXPECT_FALSE(form->StatusBar1->isVisibleTo(form.get()));
    form->show();
    EXPECT_TRUE(actionLog().contains(QStringLiteral("[start]部署検索")));
}

TEST(TBaseKensakuForm, WheelAnywhereInTheWindowScrollsTheList) {
    TestDataModule t;
    ScopedRecordingSink sink;
    auto form = searchList();
    QList<QStringList> rows;
    // Enough rows to overflow the list, set directly in the model without a search.
    for (int i = 0; i < 300; ++i)
        rows.append({QString::number(i), QStringLiteral("名"), QStringLiteral("ｶﾅ")});
    form->DataModel->setRows(rows);
    showActive(*form);
    const QPointF pos(3, 3);
    // The event goes to the keyword box, not to the list, so the list moves only if the form
    // passes the wheel on. One notch down brings row 1 to the top.
    QWheelEvent event(pos, form->KeyWordStr->mapToGlobal(pos), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->KeyWordStr, &event);
    EXPECT_EQ(form->DataList->rowAt(0), 1);
}

} // namespace
} // namespace vornex::test
