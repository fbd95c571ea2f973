// The department master as a clerk uses it: typing and F2, the checks and their messages, the
// next free code, the duplicate question, a loaded department saved again, a character the
// database refuses, the reading filled from the name, delete. What was stored is read back
// through the record class.

#include "DM_Busyo.h"
#include "M_Busyo.h"
#include "MasterScreenTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Goes through the record class and not the form, so a test can start from stored data without
// answering any question.
void storeBusyo(const QString &code, const QString &name, const QString &kana) {
    store<TBusyoRec>(code, {{"NAME", name}, {"KANA", kana}});
}

// A plain copy of the values, so a test can compare them after the record object is gone.
struct Stored {
    bool found = false;
    QString name;
    QString kana;
    QString note;
};

// Version 0 is the current one; older versions have higher numbers. The texts are read even when
// nothing was found, so a test that cares whether the row exists must look at found. The note is
// trimmed so that surrounding blanks do not affect the comparison.
Stored live(const QString &code) {
    TBusyoRec rec;
    Stored s;
    s.found = rec.RecRead(code, 0);
    s.name = rec.NAMES();
    s.kana = rec.KANAS();
    s.note = rec.SYSINFO().trimmed();
    return s;
}

using BusyoFormTest = MasterScreenTest<TM_BusyoForm>;

TEST_F(BusyoFormTest, SavesANewDepartmentUnderItsZeroFilledCode) {
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴")) << "no version stored yet";
    // The answer has to be ready before F2, because the question comes up while the key is being
    // handled.
    sink->answers = {true};
    type(form.BuCode, QStringLiteral("7"));
    type(form.BuName, QStringLiteral("営業部"));
    type(form.BuKana, QStringLiteral("ｴｲｷﾞｮｳﾌﾞ"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    const Stored s = live(QStringLiteral("07"));
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.name, QStringLiteral("営業部"));
    EXPECT_EQ(s.kana, QStringLiteral("ｴｲｷﾞｮｳﾌﾞ"));
    // The note tells a first save from a later one, which writes 部署マスタで更新 instead.
    EXPECT_EQ(s.note, QStringLiteral("部署マスタで登録"));
    EXPECT_TRUE(form.BuCode->text().isEmpty()) << "cleared after the save";
}

// With 01 and 02 taken, the save must end up under 03.
TEST_F(BusyoFormTest, AnEmptyCodeTakesTheNextFreeOne) {
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業"), QStringLiteral("ｴｲｷﾞｮｳ"));
    storeBusyo(QStringLiteral("02"), QStringLiteral("総務"), QStringLiteral("ｿｳﾑ"));
    sink->answers = {true};
    type(form.BuName, QStringLiteral("経理"));
    type(form.BuKana, QStringLiteral("ｹｲﾘ"));
    press(Qt::Key_F2);
    EXPECT_EQ(live(QStringLiteral("03")).name, QStringLiteral("経理"));
}

// With both fields empty the message is the one about the name, so a failing name check wins over
// the reading's. Changing the order of the checks in the form changes the first case.
TEST_F(BusyoFormTest, TheLastFailingCheckSpeaksAndNothingIsAsked) {
    const struct {
        const char *name;
        const char *kana;
        const char *message;
        // A member pointer, so the table can name a field without a form object; form.*c.focus
        // below turns it into the field that must hold the focus.
        QLineEdit *TM_BusyoForm::*focus;
    } cases[] = {
        {"", "", "[必須]得意先名が正しく設定されていません", &TM_BusyoForm::BuName},
        {"営業", "", "[必須]得意先名かなが正しく設定されていません", &TM_BusyoForm::BuKana},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Clears what the case before left in the fields.
        form.ClearBtnClick();
        form.BuCode->setText(QStringLiteral("05"));
        // Set directly and not typed: leaving the name field fills an empty reading, and the
        // second case needs the reading to stay empty.
        form.BuName->setText(QString::fromUtf8(c.name));
        form.BuKana->setText(QString::fromUtf8(c.kana));
        expectCheckFails(QString::fromUtf8(c.message), form.*c.focus);
    }
}

// The code is looked up as it will be stored: "1" is department "01".
TEST_F(BusyoFormTest, ARegisteredCodeIsAskedAboutAndNoKeepsEverything) {
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業"), QStringLiteral("ｴｲｷﾞｮｳ"));
    for (const QString &typed : {QStringLiteral("01"), QStringLiteral("1")}) {
        SCOPED_TRACE(typed.toStdString());
        form.ClearBtnClick();
        // Both passes share one sink; without this the second would also see the question of the
        // first.
        sink->shown.clear();
        sink->answers = {false};
        type(form.BuCode, typed);
        type(form.BuName, QStringLiteral("経理"));
        type(form.BuKana, QStringLiteral("ｹｲﾘ"));
        press(Qt::Key_F2);
        // Exactly one question: after No the form does not go on to ask about saving.
        EXPECT_EQ(shownTexts(*sink),
                  QStringList{QStringLiteral(
                      "『01』:営業\nがすでに登録されていますが登録を続行しますか？")});
        EXPECT_EQ(live(QStringLiteral("01")).name, QStringLiteral("営業"));
        // The refused entry stays in the window, so the clerk can change the code without typing
        // the rest again.
        EXPECT_EQ(form.BuName->text(), QStringLiteral("経理"));
    }
}

// Code 01 exists here just as in the test before, but because it was loaded first the form asks
// only whether to save.
TEST_F(BusyoFormTest, ALoadedDepartmentIsSavedAsAnUpdateWithoutDuplicateQuestions) {
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業"), QStringLiteral("ｴｲｷﾞｮｳ"));
    load(QStringLiteral("01"));
    ASSERT_EQ(form.BuName->text(), QStringLiteral("営業"));
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    sink->answers = {true};
    type(form.BuName, QStringLiteral("営業一課"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    const Stored s = live(QStringLiteral("01"));
    EXPECT_EQ(s.name, QStringLiteral("営業一課"));
    EXPECT_EQ(s.note, QStringLiteral("部署マスタで更新"));
    // The save keeps the old state as version 1 and puts the new one in its place as version 0.
    EXPECT_EQ(TBusyoRec().HistoryMax(QStringLiteral("01")), 1);
}

// The question is answered with Yes because the character is refused only when the row is written.
// The message must name the column 部署名, so the clerk knows which field to correct.
TEST_F(BusyoFormTest, ARefusedCharacterIsNamedAndTheTypedValuesStay) {
    sink->answers = {true};
    type(form.BuCode, QStringLiteral("09"));
    type(form.BuName, QStringLiteral("①営業"));
    type(form.BuKana, QStringLiteral("ｴｲｷﾞｮｳ"));
    press(Qt::Key_F2);

    expectRefusedCharacter(QStringLiteral("部署マスタで登録に失敗しました"),
                           QStringLiteral("部署名"));
    EXPECT_EQ(form.BuName->text(), QStringLiteral("①営業"));
    EXPECT_EQ(form.BuCode->text(), QStringLiteral("09"));
}

TEST_F(BusyoFormTest, LeavingTheNameFillsAnEmptyReadingOnly) {
    type(form.BuName, QStringLiteral("営業"));
    press(Qt::Key_Tab);
    // Compared with GetKana itself and not with a fixed text, so the test holds whatever reading
    // that function gives.
    EXPECT_EQ(form.BuKana->text(), TBaseMstForm::GetKana(QStringLiteral("営業")));
    type(form.BuKana, QStringLiteral("ﾃｽﾄ"));
    // Leaves the name a second time, now with a reading present, which must not be replaced.
    form.BuName->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(form.BuKana->text(), QStringLiteral("ﾃｽﾄ"));
}

TEST_F(BusyoFormTest, DeleteMovesEveryVersionIntoHistory) {
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業"), QStringLiteral("ｴｲｷﾞｮｳ"));
    load(QStringLiteral("01"));
    sink->answers = {true};
    press(Qt::Key_F5);
    EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral("削除してもよろしいですか？")});
    EXPECT_FALSE(live(QStringLiteral("01")).found);
    TBusyoRec old;
    // After the delete version 0 is gone, and the newest history entry carries the deletion note.
    ASSERT_TRUE(old.RecRead(QStringLiteral("01"), 1));
    EXPECT_EQ(old.SYSINFO().trimmed(), QStringLiteral("部署マスタデータ削除"));
}

// The CSV button: the filter decides the extension, an existing file is written over or kept.
TEST_F(BusyoFormTest, CsvExportNamesItsFileByTheFilterAndKeepsOrReplacesAnExistingOne) {
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業"), QStringLiteral("ｴｲｷﾞｮｳ"));
    // One row per export. The filter index decides extension and separator together: 0 gives .csv
    // with commas, 1 .tsv with tabs, 2 .txt with spaces. A typed extension gives way to it, so
    // list.csv under filter 1 becomes list.tsv.
    const struct {
        const char *name;
        const char *chosen; // empty: the dialog was cancelled
        int filter;
        QStringList existing;
        bool overwrite; // the answer to the question, when it is asked
        // Empty when no file may appear. When the clerk declines to overwrite, the export takes
        // the next free number: with list.csv and list~1.csv present it writes list~2.csv.
        const char *written;
        const char *separator;
    } cases[] = {
        {"comma", "list", 0, {}, false, "list.csv", ","},
        {"tab filter over a typed .csv", "list.csv", 1, {}, false, "list.tsv", "\t"},
        {"text filter", "list.csv", 2, {}, false, "list.txt", " "},
        {"existing, written over", "list.csv", 0, {"list.csv"}, true, "list.csv", ","},
        {"existing, kept", "list.csv", 0, {"list.csv", "list~1.csv"}, false, "list~2.csv", ","},
        {"cancelled", "", 0, {}, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so files from one cannot raise the question in the next.
        QTemporaryDir dir;
        const QDir folder(dir.path());
        for (const QString &name : c.existing) {
            QFile old(folder.filePath(name));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // A known content, by which the check further down recognises a file that was not
            // touched.
            old.write("old");
        }
        sink->shown.clear();
        sink->answers = {c.overwrite};
        form.csvFile = *c.chosen ? folder.filePath(QString::fromLatin1(c.chosen)) : QString();
        form.csvFilter = c.filter;
        QTest::mouseClick(form.CsvBtn, Qt::LeftButton);

        // One question at most, even in the case with two files already there.
        EXPECT_EQ(sink->shown.size(), c.existing.isEmpty() ? 0 : 1);
        QStringList expectedFiles = c.existing;
        // A file that is written over is already in the list and must not be counted twice.
        if (*c.written && !expectedFiles.contains(QString::fromLatin1(c.written)))
            expectedFiles << QString::fromLatin1(c.written);
        expectedFiles.sort();
        EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), expectedFiles);
        // Leaves out the file written by this export; any other must still hold its old content.
        for (const QString &name : c.existing)
            if (name != QString::fromLatin1(c.written)) {
                QFile old(folder.filePath(name));
                ASSERT_TRUE(old.open(QIODevice::ReadOnly));
                EXPECT_EQ(old.readAll(), QByteArray("old")) << name.toStdString();
            }
        if (!*c.written)
            continue;
        QFile written(folder.filePath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The byte order mark would otherwise stick to the first column name, and the line end
        // after the last row would give an empty extra line.
        const QStringList lines = QString::fromUtf8(written.readAll())
                                      .remove(QChar(0xFEFF))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QString sep = QString::fromLatin1(c.separator);
        EXPECT_EQ(lines, (QStringList{QStringList{"M20_CODE", "M20_NAME", "M20_KANA"}.join(sep),
                                      QStringList{"01", "営業", "ｴｲｷﾞｮｳ"}.join(sep)}));
    }
}

} // namespace
} // namespace vornex::test
