// The bad-input table walked over every box of the payment entry: each case a fresh voucher of
// customer 0001 with a bill in line 1, the input typed into one box, F2. The save stores the box's
// text exactly (read back from the database) or is refused with a message naming the box, keeps
// the screen and leaves the vouchers saved before as they were.

#include "BadInputs.h"

#include "DM_Nyukin.h"
#include "DM_Tokuisaki.h"
#include "DataModuleFixture.h"
#include "TE_Nyukin.h"

#include <QApplication>
#include <QComboBox>

namespace vornex::test {
namespace {

class Entry : public TE_NyukinForm {
protected:
    QString ChooseVoucher() override { return {}; }
    QString ChooseCode(const QString &, const QString &, const QString &) override { return {}; }
};

// Line 1 of the voucher saved last.
std::unique_ptr<TNyukinRec> newestLine() {
    db::Statement last(DM->FDConnection1, QStringLiteral("SELECT MAX(T20_CODE) FROM T20"));
    auto rec = std::make_unique<TNyukinRec>();
    rec->RecRead(last.singleValue().toDouble(), 1, 0);
    return rec;
}

QString ymd(const QDate &date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

TEST(NyukinBadInput, EveryBoxStoresExactlyOrNamesItself) {
    TestDataModule t;
    ScopedRecordingSink sink;
    TTokuisakiRec customer;
    customer.setCODES(QStringLiteral("0001"));
    customer.setNAMES(QStringLiteral("東都物産株式会社"));
    customer.setSIME(31);
    ASSERT_TRUE(customer.RecWrite());
    Entry form;
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);

    // A voucher saved before the walk, which every refused case must leave as it is.
    const auto prepare = [&] {
        form.SaveBtn->setFocus();
        pressKey(Qt::Key_F4);
        form.NSHiduke->setDate(QDate::currentDate());
        typeInto(form.TokuisakiCD, QStringLiteral("1"));
        pressKey(Qt::Key_Return);
        QComboBox *kind = form.TorihikiCmb[0];
        kind->setFocus();
        pressKey(Qt::Key_Home);
        for (int i = 0; i < TE_NyukinForm::KindItems().indexOf(QStringLiteral("手形")); ++i)
            pressKey(Qt::Key_Down);
        typeInto(form.Amount[0], QStringLiteral("5000"));
        typeInto(form.Ginkou[0], QStringLiteral("みずなみ銀行"));
        typeInto(form.Tegata[0], QStringLiteral("A-1"));
        typeInto(form.Makibi[0], QStringLiteral("20261231"));
    };
    prepare();
    sink->answers = {true};
    pressKey(Qt::Key_F2);
    ASSERT_FALSE(tableRows(QStringLiteral("T20")).isEmpty());

    const auto bytes = [](const char *field) {
        const TableDef &def = TNyukinRec::Def();
        return def.field(def.indexOf(QLatin1String(field))).bytes;
    };
    const QList<EntryField> fields = {
        {QStringLiteral("得意先コード"), form.TokuisakiCD, 0,
         [] { return newestLine()->M10_CODE(); },
         [](const QString &held) { return recfield::Code(held, 4); }},
        {QStringLiteral("金額"), form.Amount[0], 0,
         [] { return QString::number(newestLine()->AMOUNT(), 'f', 0); },
         [](const QString &held) { return numberText(held, 0); }},
        {QStringLiteral("銀行"), form.Ginkou[0], bytes("GINKOU"),
         [] { return newestLine()->GINKOU(); }},
        {QStringLiteral("手形番号"), form.Tegata[0], bytes("TEGNO"),
         [] { return newestLine()->TEGNO(); }},
        {QStringLiteral("満期日"), form.Makibi[0], 0, [] { return ymd(newestLine()->MANKBI()); },
         [](const QString &held) { return QString(held).remove(u'/').trimmed(); }},
        {QStringLiteral("日付"), form.NSHiduke, 0, [] { return ymd(newestLine()->DATES()); }},
        {QStringLiteral("決済日"), form.Keissaibi, 0, [] { return ymd(newestLine()->SDATE()); }},
    };
    Tally tally{"入金入力"};
    walkEntryScreen(tally, *sink, {{QStringLiteral("T20"), QStringLiteral("T40")}, prepare},
                    fields);
}

} // namespace
} // namespace vornex::test
