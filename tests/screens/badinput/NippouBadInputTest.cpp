// The bad-input table walked over every box of the daily report entry, header and the first
// credit-sale line: each case a fresh report of driver 0001 on radio 012 with one line for
// customer 0007, the input typed into one box, F2 with every question answered Yes. The save
// stores the box's text exactly (read back from the database) or is refused with a message
// naming the box, keeps the screen and leaves the reports saved before as they were.

#include "BadInputs.h"

#include "DM_Hacyakuchi.h"
#include "DM_Kinmu.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModuleFixture.h"
#include "E_UntenNippou.h"
#include "UntenNippou.h"

#include <QApplication>

namespace vornex::test {
namespace {

// Runs a table of wrong inputs through the boxes of the daily report form and compares what each
// save leaves in the database with the text the box held. The test stores the masters that the
// typed codes refer to, saves one good report as a baseline, then hands walkEntryScreen a step
// that fills a fresh report and a table of boxes. Each table row carries a function that reads the
// value back through the newest-record helpers. Those helpers find the report by the highest
// T10_CODE, so they must run after the save they are meant to check. Entry answers the form's
// choosers with nothing, so typed codes are the only source of values.
class Entry : public TE_UntenNippouForm {
protected:
    QString ChooseCode(const QString &, const QString &, const QString &) override { return {}; }
    QString ChooseReport() override { return {}; }
    double RunRideImport() override { return 0; }
    void ShowCustomerMaster() override {}
};

// Callers take 0 to mean that no report has been saved. The number is queried again on each call,
// so it follows every save.
double newestReport() {
    db::Statement last(DM->FDConnection1, QStringLiteral("SELECT MAX(T10_CODE) FROM T10"));
    return last.singleValue().toDouble();
}

std::unique_ptr<TNippouHederRec> newestHeader() {
    auto h = std::make_unique<TNippouHederRec>();
    h->RecRead(newestReport(), 0);
    return h;
}

std::unique_ptr<TNippouDetailRec> newestLine() {
    auto d = std::make_unique<TNippouDetailRec>();
    d->RecRead(newestReport(), 1, 0);
    return d;
}

// The work day is found by driver and date, not by report number, so the header is read first.
// When a case changes the driver or the date box, the lookup follows what the header stored.
std::unique_ptr<TKinmuDataRec> newestWorkDay() {
    const auto h = newestHeader();
    auto k = std::make_unique<TKinmuDataRec>();
    k->RecRead(h->UNNTENNS(), h->DATES(), 0);
    return k;
}

// Gives dates the eight-digit form that the comparison uses: 31 December 2026 becomes 20261231. An
// invalid date gives an empty string.
QString ymd(const QDate &date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Drops the separators a date box shows, so that 2026/12/31 becomes 20261231 and can be compared
// with ymd().
QString digits(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// ASSERT_TRUE returns from this helper only, which is why it must return void. The calling test
// goes on after a failed write.
template <typename Rec>
void storeMaster(const QString &code, std::initializer_list<std::pair<const char *, QString>> f) {
    Rec rec;
    rec.setCODES(code);
    for (const auto &[field, value] : f)
        rec.SetField(QString::fromLatin1(field), value);
    ASSERT_TRUE(rec.RecWrite());
}

TEST(NippouBadInput, EveryBoxStoresExactlyOrNamesItself) {
    // Declared before the form, so it is destroyed after it: the form's destructor still finds the
    // data module.
    TestDataModule t;
    ScopedRecordingSink sink;
    // The codes that prepare types must exist as masters: customer 0007, driver 0001, place 0003
    // and radio 012.
    storeMaster<TTokuisakiRec>(QStringLiteral("0007"), {{"NAME", QStringLiteral("七福商事")},
                                                        {"SIME", QStringLiteral("31")}});
    storeMaster<TUntensyaRec>(QStringLiteral("0001"), {{"NAME", QStringLiteral("山田一郎")}});
    storeMaster<THacyakuchiRec>(QStringLiteral("0003"), {{"NAME", QStringLiteral("新宿駅")}});
    storeMaster<TMusenRec>(QStringLiteral("012"), {{"SYARYOU", QStringLiteral("3456")}});
    Entry form;
    form.show();
    // Keyboard focus works only in the active window, and the keys below depend on it.
    form.activateWindow();
    QApplication::setActiveWindow(&form);

    // prepare and the table of boxes both use this one pointer, so the first line must stay the
    // same object through the whole walk.
    TMeisaiData *line = form.ddat.at(0);
    // Fills a complete, valid report, so that the one box a case then changes is the only reason a
    // save can be refused.
    const auto prepare = [&] {
        form.DenNo->setFocus();
        pressKey(Qt::Key_F4);
        form.NSHiduke->setDate(QDate::currentDate());
        // Codes are typed short and confirmed with Return: 12 stands for radio 012, and below 1
        // for driver 0001 and 7 for customer 0007.
        typeInto(form.MusenNo, QStringLiteral("12"));
        pressKey(Qt::Key_Return);
        typeInto(form.UntensyuCD, QStringLiteral("1"));
        pressKey(Qt::Key_Return);
        typeInto(form.SyusyaJikan, QStringLiteral("0830"));
        typeInto(form.TaisyaJikan, QStringLiteral("1745"));
        typeInto(form.SoukouKm, QStringLiteral("182.5"));
        typeInto(form.Misyu, QStringLiteral("5000"));
        typeInto(line->TokuisakiCD, QStringLiteral("7"));
        pressKey(Qt::Key_Return);
        typeInto(line->Ryoukin, QStringLiteral("5000"));
        typeInto(line->HacchiCD, QStringLiteral("0003"));
        typeInto(line->Tekiyou, QStringLiteral("待機"));
    };
    prepare();
    // The answers are queued before F2 because the questions come up while the key is being
    // handled.
    sink->answers = {true, true};
    pressKey(Qt::Key_F2);
    // Also proves that prepare's own values can be saved. Otherwise each refusal in the walk could
    // come from them and not from the input under test.
    ASSERT_NE(newestReport(), 0) << "the report saved before the walk";

    // Both sides are formatted with the box's own number of decimals, so 182.5 in a box with one
    // decimal is compared as 182.5 and not as 182.50. The 0 stands where text boxes give their
    // byte width.
    const auto number = [](const QString &name, TNumberEdit *box, std::function<double()> stored,
                           bool bounded = false) {
        const int places = box->decimals();
        return EntryField{name,
                          box,
                          0,
                          [stored, places] { return QString::number(stored(), 'f', places); },
                          [places](const QString &held) { return numberText(held, places); },
                          bounded};
    };
    // The stored time is compared as it is; only the text held by the box goes through timeText.
    const auto time = [](const QString &name, QLineEdit *box, std::function<QString()> stored,
                         bool bounded = false) {
        return EntryField{
            name,   box, 0, std::move(stored), [](const QString &held) { return timeText(held); },
            bounded};
    };
    // Each row gives the name a refusal must mention, the box, its byte width or 0, the reader of
    // the stored value and, where the shown text differs from the stored form, a conversion. The
    // code box and the name box of a place share one name. The readers are lambdas so that they
    // query after each save, not while the table is built.
    const QList<EntryField> fields = {
        {QStringLiteral("日付"), form.NSHiduke, 0, [] { return ymd(newestHeader()->DATES()); }},
        {QStringLiteral("無線番号"),
         form.MusenNo,
         TNippouHederRec::kMusenBytes,
         [] { return newestHeader()->MUSENS(); },
         {},
         false},
        {QStringLiteral("車両番号"), form.SyaryoNo, TNippouHederRec::kSyaryouBytes,
         [] { return newestHeader()->SYARYOUS(); }},
        {QStringLiteral("運転者"), form.UntensyuCD, TNippouHederRec::kUnntennBytes,
         [] { return newestHeader()->UNNTENNS(); }},
        time(
            QStringLiteral("出勤時間"), form.SyusyaJikan, [] { return newestWorkDay()->SYUKKIN(); },
            true),
        time(QStringLiteral("退社時間"), form.TaisyaJikan,
             [] { return newestWorkDay()->TAISYA(); }),
        number(
            QStringLiteral("走行キロ"), form.SoukouKm, [] { return newestHeader()->SOUKOU(); },
            true),
        number(QStringLiteral("実車キロ"), form.JisyaKm, [] { return newestHeader()->JISYA(); }),
        number(QStringLiteral("燃料使用量"), form.Nenryou,
               [] { return newestHeader()->NENRYOUs(); }),
        number(QStringLiteral("乗車人数"), form.JyousyaPeople,
               [] { return newestHeader()->JO_NINNZUU(); }),
        number(QStringLiteral("乗車回数"), form.JyousyaCnt,
               [] { return newestHeader()->JOSYA_CNT(); }),
        number(QStringLiteral("爾後回数"), form.JigoCnt, [] { return newestHeader()->JIGO_CNT(); }),
        number(QStringLiteral("税回数"), form.ZeiCnt, [] { return newestHeader()->ZEI_CNT(); }),
        number(
            QStringLiteral("未収"), form.Misyu, [] { return newestHeader()->MISYUU(); }, true),
        number(QStringLiteral("現収"), form.Gensyu, [] { return newestHeader()->GENSYUU(); }),
        {QStringLiteral("得意先"), line->TokuisakiCD, TNippouDetailRec::kM10CodeBytes,
         [] { return newestLine()->M10_CODE(); }},
        number(
            QStringLiteral("料金"), line->Ryoukin, [] { return newestLine()->AMOUNT(); }, true),
        {QStringLiteral("発地"),
         line->HacchiCD,
         TNippouDetailRec::kPlaceCodeBytes,
         [] { return newestLine()->M40_FCD(); },
         {},
         false},
        {QStringLiteral("発地"), line->HacchiNM, TNippouDetailRec::kPlaceNameBytes,
         [] { return newestLine()->M40_FNAME(); }},
        {QStringLiteral("着地"),
         line->ChakuchiCD,
         TNippouDetailRec::kPlaceCodeBytes,
         [] { return newestLine()->M40_TCD(); },
         {},
         false},
        {QStringLiteral("着地"),
         line->ChakuchiNM,
         TNippouDetailRec::kPlaceNameBytes,
         [] { return newestLine()->M40_TNAME(); },
         {},
         false},
        {QStringLiteral("請求日"), line->Seikyubi, 0, [] { return ymd(newestLine()->SDATE()); },
         [](const QString &held) { return digits(held); }},
        {QStringLiteral("チケット№"),
         line->TicketNo,
         TNippouDetailRec::kTikettoBytes,
         [] { return newestLine()->TIKETTO(); },
         {},
         false},
        number(QStringLiteral("高速料金"), line->Kousoku, [] { return newestLine()->KOUSOKU(); }),
        {QStringLiteral("備考"), line->Tekiyou, TNippouDetailRec::kBikouBytes,
         [] { return newestLine()->BIKOU(); }},
    };
    Tally tally{"運転日報入力"};
    walkEntryScreen(
        tally, *sink,
        {{QStringLiteral("T10"), QStringLiteral("T11"), QStringLiteral("T30")}, prepare}, fields);
}

} // namespace
} // namespace vornex::test
