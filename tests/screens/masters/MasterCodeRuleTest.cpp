// Every master screen acts only on the record it shows: a code typed over a loaded record is
// refused by F2 and F5 (naming the code box) or, left with Enter or Tab, loads the record of
// that code (asking first when a box was changed); a code typed without Enter is filled by the
// code rule before the save. F3 opens the search list once per press, whether the list is left
// with Esc or a row is chosen with a double click. Run over the five masters; what was stored is
// read back through the record classes.

#include "BaseKensaku.h"
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Musen.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "M_Busyo.h"
#include "M_Hacyakuchi.h"
#include "M_MusenSyaryou.h"
#include "M_Tokuisaki.h"
#include "M_Untensya.h"
#include "MasterScreenTest.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// What the table-driven tests need to know of each master: its record, its codes, the box of
// its name, and the boxes a new record must have besides its code.
template <typename Form> struct Master;

template <> struct Master<TM_BusyoForm> {
    using Rec = TBusyoRec;
    static constexpr int width = 2;
    static constexpr const char *nameField = "NAME";
    static void storeOne(const QString &code, const QString &name) {
        store<Rec>(code, {{"NAME", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}});
    }
    static void typeRest(TM_BusyoForm &f, const QString &name) {
        typeInto(f.BuName, name);
        typeInto(f.BuKana, QStringLiteral("ﾃｽﾄ"));
    }
};

template <> struct Master<TM_HacyakuchiForm> {
    using Rec = THacyakuchiRec;
    static constexpr int width = 4;
    static constexpr const char *nameField = "NAME";
    static void storeOne(const QString &code, const QString &name) {
        store<Rec>(code, {{"NAME", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}});
    }
    static void typeRest(TM_HacyakuchiForm &f, const QString &name) {
        typeInto(f.TiName, name);
        typeInto(f.TiKana, QStringLiteral("ﾃｽﾄ"));
    }
};

template <> struct Master<TM_UntensyaForm> {
    using Rec = TUntensyaRec;
    static constexpr int width = 4;
    static constexpr const char *nameField = "NAME";
    static void storeOne(const QString &code, const QString &name) {
        store<Rec>(
            code,
            {{"NAME", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}, {"M20_CODE", QStringLiteral("01")}});
    }
    static void typeRest(TM_UntensyaForm &f, const QString &name) {
        typeInto(f.UntensyaName, name);
        typeInto(f.UntensyaKana, QStringLiteral("ﾃｽﾄ"));
        typeInto(f.BuCode, QStringLiteral("01"));
    }
};

template <> struct Master<TM_MusenSyaryouForm> {
    using Rec = TMusenRec;
    static constexpr int width = 3;
    static constexpr const char *nameField = "SYARYOU";
    static void storeOne(const QString &code, const QString &name) {
        store<Rec>(
            code,
            {{"SYARYOU", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}, {"BUSYO", QStringLiteral("01")}});
    }
    static void typeRest(TM_MusenSyaryouForm &f, const QString &name) {
        typeInto(f.MusenName, name);
        typeInto(f.MusenBuCode, QStringLiteral("01"));
    }
};

template <> struct Master<TM_TokuisakiForm> {
    using Rec = TTokuisakiRec;
    static constexpr int width = 4;
    static constexpr const char *nameField = "NAME";
    static void storeOne(const QString &code, const QString &name) {
        store<Rec>(code, {{"NAME", name},
                          {"KANA", QStringLiteral("ﾃｽﾄ")},
                          {"CHIKU", QStringLiteral("0001")},
                          {"SIME", QStringLiteral("20")}});
    }
    static void typeRest(TM_TokuisakiForm &f, const QString &name) {
        typeInto(f.TokuisakiName, name);
        typeInto(f.TokuisakiKana, QStringLiteral("ﾃｽﾄ"));
        typeInto(f.TikuNo, QStringLiteral("1"));
    }
};

// Every field of the live version of `code` and its highest version, as stored.
template <typename Rec> QStringList snapshot(const QString &code) {
    const auto rec = stored<Rec>(code);
    if (!rec)
        return {QStringLiteral("(none)")};
    QStringList values;
    for (const FieldDef &f : Rec::Def().fields())
        values << f.name + QLatin1Char('=') + rec->Field(f.name).toString();
    values << QStringLiteral("history=%1").arg(rec->HistoryMax(code));
    return values;
}

template <typename Form> class MasterCodeRule : public MasterScreenTest<Form> {
protected:
    using M = Master<Form>;
    using Rec = typename M::Rec;

    void SetUp() override {
        MasterScreenTest<Form>::SetUp();
        // The department and the place the records refer to.
        store<TBusyoRec>(QStringLiteral("01"), {{"NAME", QStringLiteral("営業")}});
        store<THacyakuchiRec>(QStringLiteral("0001"), {{"NAME", QStringLiteral("渋谷")}});
        M::storeOne(code(1), QStringLiteral("甲一"));
        M::storeOne(code(2), QStringLiteral("乙二"));
    }

    static QString code(int n) { return QStringLiteral("%1").arg(n, M::width, 10, QChar(u'0')); }
    QLineEdit *codeBox() { return this->form.Bindings().first().edit; }
    QString codeCaption() { return this->form.Bindings().first().caption; }
    QLineEdit *nameBox() {
        for (const FieldBinding &b : this->form.Bindings())
            if (b.field == QLatin1String(M::nameField))
                return b.edit;
        return nullptr;
    }
    static QString storedName(const QString &code) {
        const auto rec = stored<Rec>(code);
        return rec ? rec->Field(QString::fromLatin1(M::nameField)).toString() : QString();
    }
};

using Masters = ::testing::Types<TM_BusyoForm, TM_HacyakuchiForm, TM_UntensyaForm,
                                 TM_MusenSyaryouForm, TM_TokuisakiForm>;
TYPED_TEST_SUITE(MasterCodeRule, Masters);

TYPED_TEST(MasterCodeRule, ACodeRetypedOverTheLoadedRecordIsRefusedBySaveAndDelete) {
    const QString one = this->code(1);
    const QString two = this->code(2);
    const QStringList before1 = snapshot<typename TestFixture::Rec>(one);
    const QStringList before2 = snapshot<typename TestFixture::Rec>(two);
    this->load(one);
    this->type(this->nameBox(), QStringLiteral("丙三"));
    // The other record's code typed over the loaded one, then F2 at once: no question is asked
    // and nothing is written, whatever a question would be answered.
    this->type(this->codeBox(), two);
    this->sink->answers = {true, true, true};
    this->press(Qt::Key_F2);
    EXPECT_EQ(
        shownTexts(*this->sink),
        QStringList{this->codeCaption() +
                    QStringLiteral("が読み込んだデータと異なるため保存できません\r\n"
                                   "新しく登録するときはクリア(F4)してから入力してください")});
    EXPECT_EQ(QApplication::focusWidget(), this->codeBox());

    this->sink->shown.clear();
    this->press(Qt::Key_F5);
    EXPECT_EQ(shownTexts(*this->sink),
              QStringList{this->codeCaption() +
                          QStringLiteral("が読み込んだデータと異なるため削除できません")});

    EXPECT_EQ(snapshot<typename TestFixture::Rec>(one), before1);
    EXPECT_EQ(snapshot<typename TestFixture::Rec>(two), before2);
    EXPECT_EQ(this->form.LoadedCode(), one);

    // Typed back, the loaded record is saved and deleted as ever.
    this->sink->shown.clear();
    this->sink->answers = {true};
    this->type(this->codeBox(), one);
    this->press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*this->sink), QStringList{kAskSave});
    EXPECT_EQ(this->storedName(one), QStringLiteral("丙三"));
    this->load(one);
    this->sink->answers = {true};
    this->press(Qt::Key_F5);
    EXPECT_FALSE(stored<typename TestFixture::Rec>(one)) << "the loaded record is deleted";
    EXPECT_EQ(snapshot<typename TestFixture::Rec>(two), before2);
}

TYPED_TEST(MasterCodeRule, LeavingTheCodeBoxWithAnotherCodeLoadsThatRecord) {
    const QString one = this->code(1);
    const QString two = this->code(2);
    const QStringList before1 = snapshot<typename TestFixture::Rec>(one);
    this->load(one);
    // Tab out of the code box: nothing was changed, so the other record comes without a word.
    this->type(this->codeBox(), QStringLiteral("2"));
    this->press(Qt::Key_Tab);
    EXPECT_TRUE(this->sink->shown.isEmpty());
    EXPECT_EQ(this->form.LoadedCode(), two);
    EXPECT_EQ(this->codeBox()->text(), two);
    EXPECT_EQ(this->nameBox()->text(), QStringLiteral("乙二"));

    // A changed box: Enter asks first; No keeps the screen and puts the loaded code back.
    this->type(this->nameBox(), QStringLiteral("丙三"));
    this->type(this->codeBox(), one);
    this->sink->answers = {false};
    this->press(Qt::Key_Return);
    EXPECT_EQ(shownTexts(*this->sink),
              QStringList{QStringLiteral("表示中のデータが変更されています。\r\n"
                                         "変更を破棄して%1を読み込んでもよろしいですか？")
                              .arg(one)});
    EXPECT_EQ(this->codeBox()->text(), two);
    EXPECT_EQ(this->nameBox()->text(), QStringLiteral("丙三"));

    // The change is saved on the record shown; the other is untouched.
    this->sink->shown.clear();
    this->sink->answers = {true};
    this->press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*this->sink), QStringList{kAskSave});
    EXPECT_EQ(this->storedName(two), QStringLiteral("丙三"));
    EXPECT_EQ(snapshot<typename TestFixture::Rec>(one), before1);

    // Answered Yes, the other record replaces the changes.
    this->load(two);
    this->type(this->nameBox(), QStringLiteral("丁四"));
    this->type(this->codeBox(), one);
    this->sink->answers = {true};
    this->press(Qt::Key_Return);
    EXPECT_EQ(this->form.LoadedCode(), one);
    EXPECT_EQ(this->nameBox()->text(), QStringLiteral("甲一"));
    EXPECT_EQ(this->storedName(two), QStringLiteral("丙三"));
}

TYPED_TEST(MasterCodeRule, ACodeTypedWithoutEnterIsFilledByTheCodeRule) {
    const QString one = this->code(1);
    const int versions = typename TestFixture::Rec().HistoryMax(one);
    // The loaded record's own code typed short, F2 at once: it is that record.
    this->load(one);
    this->type(this->nameBox(), QStringLiteral("丙三"));
    this->type(this->codeBox(), QStringLiteral("1"));
    this->sink->answers = {true};
    this->press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*this->sink), QStringList{kAskSave});
    EXPECT_EQ(this->storedName(one), QStringLiteral("丙三"));
    EXPECT_EQ(typename TestFixture::Rec().HistoryMax(one), versions + 1);

    // A new record: the code left with Tab shows in full, and is stored so.
    this->press(Qt::Key_F4);
    this->type(this->codeBox(), QStringLiteral("3"));
    this->press(Qt::Key_Tab);
    EXPECT_EQ(this->codeBox()->text(), this->code(3));
    TestFixture::M::typeRest(this->form, QStringLiteral("戊五"));
    this->sink->shown.clear();
    this->sink->answers = {true};
    this->press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*this->sink), QStringList{kAskSave});
    EXPECT_EQ(this->storedName(this->code(3)), QStringLiteral("戊五"));

    // A registered code typed short on a new record, F2 at once: the duplicate question names
    // it in full; No writes nothing.
    const QStringList before = snapshot<typename TestFixture::Rec>(one);
    TestFixture::M::typeRest(this->form, QStringLiteral("己六"));
    this->type(this->codeBox(), QStringLiteral("1"));
    this->sink->shown.clear();
    this->sink->answers = {false};
    this->press(Qt::Key_F2);
    ASSERT_EQ(this->sink->shown.size(), 1);
    EXPECT_TRUE(this->sink->shown.first().text.contains(one));
    EXPECT_TRUE(this->sink->shown.first().text.endsWith(
        QStringLiteral("がすでに登録されていますが登録を続行しますか？")));
    EXPECT_EQ(this->codeBox()->text(), one);
    EXPECT_EQ(snapshot<typename TestFixture::Rec>(one), before);
}

// The real search list, counted: each F3 opens it once. The list is answered, once it is up,
// by `answer` (Esc, or a double click on its first row).
template <typename Form> class CountedList : public Form {
public:
    int lists = 0;
    std::function<void(TBaseKensakuForm &)> answer;

protected:
    QString ChooseCode(const QString &table, const QString &title,
                       const QString &keyword) override {
        ++lists;
        QTimer::singleShot(0, this, [this] {
            if (auto *list = qobject_cast<TBaseKensakuForm *>(QApplication::activeModalWidget()))
                answer(*list);
        });
        return Form::ChooseCode(table, title, keyword);
    }
};

TYPED_TEST(MasterCodeRule, F3OpensTheSearchListOncePerPress) {
    CountedList<TypeParam> form;
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Esc in the list: nothing chosen, and the list does not come back.
    form.answer = [](TBaseKensakuForm &list) {
        QTest::keyClick(list.focusWidget() ? list.focusWidget() : &list, Qt::Key_Escape);
    };
    QLineEdit *name = form.Bindings().at(1).edit;
    name->setFocus();
    QTest::keyClick(name, Qt::Key_F3);
    EXPECT_EQ(form.lists, 1);
    EXPECT_TRUE(form.LoadedCode().isEmpty());

    // A double click on a row loads it, once.
    form.answer = [](TBaseKensakuForm &list) {
        QTableView *rows = list.DataList;
        const QModelIndex first = rows->model()->index(0, 0);
        const QPoint at = rows->visualRect(first).center();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    QTest::keyClick(form.focusWidget(), Qt::Key_F3);
    EXPECT_EQ(form.lists, 2);
    EXPECT_EQ(form.LoadedCode(), TestFixture::code(1));
}

} // namespace
} // namespace vornex::test
