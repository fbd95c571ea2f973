// The bad-input table walked over every box of the work schedule entry, the driver code, the
// month and the first day's row: each case driver 0007's current month with the 1st's times
// typed afresh, the input typed into one box, F2 answered Yes. The save stores the box's text
// exactly (read back from the database) or is refused with a message naming the box, keeps the
// screen and leaves the days saved before as they were.

#include "BadInputs.h"

#include "DM_Kinmu.h"
#include "DM_Untensya.h"
#include "DataModuleFixture.h"
#include "E_Kinmuhyo.h"
#include "Kinmuhyo.h"

#include <QApplication>

namespace vornex::test {
namespace {

using kinmu::TMeisaiData;

class Entry : public TE_KinmuhyoForm {
protected:
    QString ChooseCode(const QString &, const QString &, const QString &) override { return {}; }
};

TEST(KinmuBadInput, EveryBoxStoresExactlyOrNamesItself) {
    TestDataModule t;
    ScopedRecordingSink sink;
    TUntensyaRec driver;
    driver.setCODES(QStringLiteral("0007"));
    driver.SetField(QStringLiteral("NAME"), QStringLiteral("山田一郎"));
    ASSERT_TRUE(driver.RecWrite());
    Entry form;
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);

    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    TMeisaiData *first = form.ddat.at(0);
    const auto prepare = [&] {
        form.UntensyuCD->setFocus();
        pressKey(Qt::Key_F4);
        typeInto(form.UntensyuCD, QStringLiteral("7"));
        pressKey(Qt::Key_Return);
        form.YMHiduke->setDate(month);
        typeInto(first->Syusya, QStringLiteral("0830"));
        typeInto(first->Taisya, QStringLiteral("1730"));
        typeInto(first->Tekiyou, QStringLiteral("早番"));
    };
    prepare();
    sink->answers = {true};
    pressKey(Qt::Key_F2);
    ASSERT_FALSE(tableRows(QStringLiteral("T30")).isEmpty()) << "the month saved before the walk";

    // The 1st of the month saved last (the month picked, the driver typed).
    // Where the case is saved: the driver typed and the month picked.
    QString driverTyped;
    QDate monthPicked;
    const auto noteCase = [&] {
        driverTyped = form.UntensyuCD->text().trimmed();
        monthPicked = form.YMHiduke->date();
    };
    const auto day = [&] {
        auto k = std::make_unique<TKinmuDataRec>();
        k->RecRead(driverTyped, monthPicked, 0);
        return k;
    };
    const auto time = [&](const char16_t *name, QLineEdit *box,
                          QString (TKinmuDataRec::*get)() const, bool bounded = false) {
        return EntryField{QString::fromUtf16(name),
                          box,
                          0,
                          [&day, get] { return ((*day()).*get)(); },
                          [](const QString &held) { return timeText(held); },
                          bounded};
    };
    const auto hours = [&](const char16_t *name, TNumberEdit *box,
                           double (TKinmuDataRec::*get)() const, bool bounded = false) {
        return EntryField{QString::fromUtf16(name),
                          box,
                          0,
                          [&day, get] { return QString::number(((*day()).*get)(), 'f', 1); },
                          [](const QString &held) { return numberText(held, 1); },
                          bounded};
    };
    const QList<EntryField> fields = {
        {QStringLiteral("運転者コード"), form.UntensyuCD, TKinmuDataRec::kM30CodeBytes,
         [&day] { return day()->M30_CODE(); }},
        {QStringLiteral("日付"), form.YMHiduke, 0,
         [&day] { return day()->HIDUKE().toString(QStringLiteral("yyyyMMdd")); },
         [](const QString &held) { return held.left(6) + QStringLiteral("01"); }},
        time(u"予定出勤", first->YoteiSyusya, &TKinmuDataRec::YFROM),
        time(u"予定退社", first->YoteiTaisya, &TKinmuDataRec::YTO),
        time(u"出勤", first->Syusya, &TKinmuDataRec::SYUKKIN, true),
        time(u"退社", first->Taisya, &TKinmuDataRec::TAISYA),
        hours(u"総労働", first->Soujikan, &TKinmuDataRec::SOUJIKAN, true),
        hours(u"時間外", first->Jikangai, &TKinmuDataRec::JIKANNGAI),
        hours(u"深夜", first->Sinya, &TKinmuDataRec::SINNYA),
        hours(u"ハンドル", first->Handru, &TKinmuDataRec::HANDLE),
        {QStringLiteral("摘要"), first->Tekiyou, TKinmuDataRec::kTekiyouBytes,
         [&day] { return day()->TEKIYOU(); }},
    };
    Tally tally{"勤務表入力"};
    walkEntryScreen(tally, *sink, {{QStringLiteral("T30")}, prepare, noteCase}, fields);
}

} // namespace
} // namespace vornex::test
