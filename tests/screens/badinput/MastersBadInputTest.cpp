// The bad-input table walked over every box of the five master screens: each input typed into a
// box of a stored record, then F2. The save stores the box's text exactly as the record's field
// (read back from the database), or it is refused with a message naming the box's caption, the
// box keeps what it held, and the stored record is unchanged.

#include "BadInputs.h"
#include "MasterScreenTest.h"

#include "BaseMst.h"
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

#include <algorithm>

namespace vornex::test {
namespace {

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

template <typename Form> class MastersBadInput : public MasterScreenTest<Form> {
protected:
    using Base = MasterScreenTest<Form>;

    // Walks the table over every box of the screen, each case on the stored record `code`.
    template <typename Rec> void walk(const char *screen, const QString &code) {
        Tally tally{screen};
        Form &form = this->form;
        for (const FieldBinding &b : form.Bindings()) {
            if (b.edit->isReadOnly() || !b.edit->isEnabled())
                continue;
            ++tally.fields;
            const int index = Rec::Def().indexOf(b.field);
            ASSERT_GE(index, 0) << b.field.toStdString();
            const FieldDef &def = Rec::Def().field(index);
            const int bytes =
                def.kind == FieldKind::Text || def.kind == FieldKind::Code ? def.bytes : 0;
            QStringList triedTexts;
            for (const BadInput &input : badInputs(bytes)) {
                SCOPED_TRACE(std::string(screen) + " / " + b.caption.toStdString() + " (" +
                             b.field.toStdString() + ") / " + input.name);
                ++tally.cases;
                this->load(code);
                const QStringList before = snapshot<Rec>(code);
                typeInto(b.edit, input.text);
                const QString held = b.edit->text();
                if (held != input.text)
                    ++tally.heldAtKey;
                if (triedTexts.contains(held)) {
                    --tally.cases; // the box took the same text as an earlier case
                    this->press(Qt::Key_F4);
                    continue;
                }
                triedTexts << held;
                this->sink->shown.clear();
                this->sink->answers = {true, true, true};
                this->press(Qt::Key_F2);
                const QStringList errors = shownErrors(*this->sink);
                if (!errors.isEmpty()) {
                    ++tally.refused;
                    EXPECT_TRUE(errors.join(QLatin1Char('\n')).contains(b.caption))
                        << errors.join(QLatin1Char('|')).toStdString();
                    EXPECT_EQ(b.edit->text(), held) << "the box keeps what was typed";
                    EXPECT_EQ(snapshot<Rec>(code), before) << "the stored record is unchanged";
                } else {
                    ++tally.stored;
                    // A new code box saves the record under the code typed.
                    const QString where =
                        index == 0 ? Rec::Def().normalised(0, held).toString() : code;
                    const auto rec = stored<Rec>(where);
                    ASSERT_TRUE(rec) << "nothing stored under " << where.toStdString();
                    const Value kept = rec->Field(b.field);
                    if (auto *number = qobject_cast<TNumberEdit *>(b.edit)) {
                        double typed = 0;
                        EXPECT_EQ(TNumberEdit::ParseNumber(held, number->decimals(), &typed),
                                  TNumberEdit::Parsed::Amount)
                            << "saved a text that is not an amount: " << held.toStdString();
                        double shown = 0;
                        TNumberEdit::ParseNumber(b.show(kept), number->decimals(), &shown);
                        EXPECT_EQ(shown, typed);
                    } else {
                        // A code by the code rule: blanks around dropped, digits zero-filled
                        // ("1 " is department "01"); never cut.
                        Value expected = def.kind == FieldKind::Code
                                             ? Value(recfield::UncutCode(held, bytes))
                                         : b.take ? b.take(held)
                                                  : Value(held);
                        // The closing day is forced into 1..31 and the box shows it.
                        if (b.field == QLatin1String("SIME"))
                            expected = std::clamp(held.toInt(), 1, 31);
                        EXPECT_EQ(kept.toString(), expected.toString())
                            << "typed " << held.toStdString();
                    }
                }
                this->press(Qt::Key_F4);
            }
        }
    }
};

using BusyoBadInput = MastersBadInput<TM_BusyoForm>;
TEST_F(BusyoBadInput, EveryBoxStoresExactlyOrNamesItself) {
    store<TBusyoRec>(QStringLiteral("01"),
                     {{"NAME", QStringLiteral("営業")}, {"KANA", QStringLiteral("ｴｲｷﾞｮｳ")}});
    walk<TBusyoRec>("部署マスタ", QStringLiteral("01"));
}

using UntensyaBadInput = MastersBadInput<TM_UntensyaForm>;
TEST_F(UntensyaBadInput, EveryBoxStoresExactlyOrNamesItself) {
    store<TBusyoRec>(QStringLiteral("01"), {{"NAME", QStringLiteral("営業")}});
    store<TUntensyaRec>(QStringLiteral("0001"), {{"NAME", QStringLiteral("山田一郎")},
                                                 {"KANA", QStringLiteral("ﾔﾏﾀﾞ")},
                                                 {"M20_CODE", QStringLiteral("01")}});
    walk<TUntensyaRec>("運転者マスタ", QStringLiteral("0001"));
}

using HacyakuchiBadInput = MastersBadInput<TM_HacyakuchiForm>;
TEST_F(HacyakuchiBadInput, EveryBoxStoresExactlyOrNamesItself) {
    store<THacyakuchiRec>(QStringLiteral("0001"),
                          {{"NAME", QStringLiteral("渋谷駅")}, {"KANA", QStringLiteral("ｼﾌﾞﾔ")}});
    walk<THacyakuchiRec>("発着地マスタ", QStringLiteral("0001"));
}

using MusenBadInput = MastersBadInput<TM_MusenSyaryouForm>;
TEST_F(MusenBadInput, EveryBoxStoresExactlyOrNamesItself) {
    store<TBusyoRec>(QStringLiteral("01"), {{"NAME", QStringLiteral("営業")}});
    store<TMusenRec>(QStringLiteral("012"), {{"SYARYOU", QStringLiteral("3456")},
                                             {"BUSYO", QStringLiteral("01")},
                                             {"KANA", QStringLiteral("ｲﾁ")}});
    walk<TMusenRec>("無線車両マスタ", QStringLiteral("012"));
}

using TokuisakiBadInput = MastersBadInput<TM_TokuisakiForm>;
TEST_F(TokuisakiBadInput, EveryBoxStoresExactlyOrNamesItself) {
    store<THacyakuchiRec>(QStringLiteral("0001"), {{"NAME", QStringLiteral("渋谷")}});
    store<TTokuisakiRec>(QStringLiteral("0007"), {{"NAME", QStringLiteral("七福商事")},
                                                  {"KANA", QStringLiteral("ｼﾁﾌｸ")},
                                                  {"CHIKU", QStringLiteral("0001")},
                                                  {"SIME", QStringLiteral("20")}});
    walk<TTokuisakiRec>("得意先マスタ", QStringLiteral("0007"));
}

} // namespace
} // namespace vornex::test
