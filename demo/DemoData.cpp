/*
 * Fills the database with made-up masters, daily reports and payments, written through the
 * application's own record classes. GenerateDemoData builds one Generator; its run() writes the
 * masters first, then one calendar day after another, each day in a transaction that starts with
 * corrections to the day before. Later steps feed on lists kept in memory: vehicles, customers and
 * places from the masters, sales per customer that become next month's payments, and yesterday's
 * reports and vouchers. Every random choice comes from one seeded engine, so adding, removing or
 * reordering a draw changes all the data generated after it.
 */
#include "DemoData.h"

#include "Connection.h"
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>

namespace vornex::demo {

namespace {

// The change notes of generated rows, in the form the entry screens use.
const QString kNoteNew = QStringLiteral("デモデータで登録");
// writeReport puts this note on the header and on every line of a corrected report, also on lines
// the correction left as they were.
const QString kNoteEdit = QStringLiteral("デモデータで更新");

// std::mt19937's output is fixed by the standard; the std distributions are not, so every draw
// below is derived from the raw 32-bit outputs by hand.
class Random {
public:
    // The seed alone fixes the sequence of draws, so the same plan with a given first month makes
    // the same choices on any platform.
    explicit Random(quint32 seed) : engine_(seed) {}

    // 0 .. n-1; n > 0. The modulo bias of n far below 2^32 does not matter for demo data.
    int below(int n) { return int(engine_() % quint32(n)); }
    // lo .. hi inclusive.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // [0, 1) with 32 bits.
    double unit() { return engine_() / 4294967296.0; }
    // Takes one draw whatever p is. With p = 0 the answer is never true and with p = 1 it is
    // always true, because unit() stays below 1.
    bool chance(double p) { return unit() < p; }
    // The list must not be empty, since below() divides by its size. The answer is a reference
    // into the list, so the list has to outlive it.
    template <typename T> const T &pick(const QList<T> &list) {
        return list.at(below(int(list.size())));
    }
    // An index into `weights` with the chance of each proportional to its weight.
    int weighted(const QList<int> &weights) {
        // The sum must come out above 0, because below() needs a positive range; a single weight
        // of 0 is fine and is never chosen.
        int total = 0;
        for (int w : weights)
            total += w;
        // r falls somewhere on the weights laid end to end. With weights 40, 20, 14 and r = 45,
        // the first step leaves 5, which is below 20, so index 1 is the answer.
        int r = below(total);
        for (int i = 0; i < weights.size(); ++i) {
            if (r < weights.at(i))
                return i;
            r -= weights.at(i);
        }
        // Not reached with weights of 0 or more, as r starts below their sum; it gives the
        // function an answer on every path.
        return int(weights.size()) - 1;
    }

private:
    std::mt19937 engine_;
};

// A name with its reading in half-width katakana, as the master screens store it.
struct Named {
    QString name;
    QString kana;
};

// Drivers' names join one entry of this list with one of givenNames(), so entries here stay within
// three characters and given names within two to fit the five kanji of M30_NAME. Entries are
// picked by index, so changing the order or the number changes the data a seed gives.
const QList<Named> &familyNames() {
    static const QList<Named> names = {
        {QStringLiteral("佐藤"), QStringLiteral("ｻﾄｳ")},
        {QStringLiteral("鈴木"), QStringLiteral("ｽｽﾞｷ")},
        {QStringLiteral("高橋"), QStringLiteral("ﾀｶﾊｼ")},
        {QStringLiteral("田中"), QStringLiteral("ﾀﾅｶ")},
        {QStringLiteral("伊藤"), QStringLiteral("ｲﾄｳ")},
        {QStringLiteral("渡辺"), QStringLiteral("ﾜﾀﾅﾍﾞ")},
        {QStringLiteral("山本"), QStringLiteral("ﾔﾏﾓﾄ")},
        {QStringLiteral("中村"), QStringLiteral("ﾅｶﾑﾗ")},
        {QStringLiteral("小林"), QStringLiteral("ｺﾊﾞﾔｼ")},
        {QStringLiteral("加藤"), QStringLiteral("ｶﾄｳ")},
        {QStringLiteral("吉田"), QStringLiteral("ﾖｼﾀﾞ")},
        {QStringLiteral("山田"), QStringLiteral("ﾔﾏﾀﾞ")},
        {QStringLiteral("佐々木"), QStringLiteral("ｻｻｷ")},
        {QStringLiteral("山口"), QStringLiteral("ﾔﾏｸﾞﾁ")},
        {QStringLiteral("松本"), QStringLiteral("ﾏﾂﾓﾄ")},
        {QStringLiteral("井上"), QStringLiteral("ｲﾉｳｴ")},
        {QStringLiteral("木村"), QStringLiteral("ｷﾑﾗ")},
        {QStringLiteral("林"), QStringLiteral("ﾊﾔｼ")},
        {QStringLiteral("斎藤"), QStringLiteral("ｻｲﾄｳ")},
        {QStringLiteral("清水"), QStringLiteral("ｼﾐｽﾞ")},
        {QStringLiteral("山崎"), QStringLiteral("ﾔﾏｻﾞｷ")},
        {QStringLiteral("森"), QStringLiteral("ﾓﾘ")},
        {QStringLiteral("池田"), QStringLiteral("ｲｹﾀﾞ")},
        {QStringLiteral("橋本"), QStringLiteral("ﾊｼﾓﾄ")},
        {QStringLiteral("阿部"), QStringLiteral("ｱﾍﾞ")},
        {QStringLiteral("石川"), QStringLiteral("ｲｼｶﾜ")},
        {QStringLiteral("前田"), QStringLiteral("ﾏｴﾀﾞ")},
        {QStringLiteral("藤田"), QStringLiteral("ﾌｼﾞﾀ")},
        {QStringLiteral("小川"), QStringLiteral("ｵｶﾞﾜ")},
        {QStringLiteral("岡田"), QStringLiteral("ｵｶﾀﾞ")},
        {QStringLiteral("後藤"), QStringLiteral("ｺﾞﾄｳ")},
        {QStringLiteral("長谷川"), QStringLiteral("ﾊｾｶﾞﾜ")},
        {QStringLiteral("村上"), QStringLiteral("ﾑﾗｶﾐ")},
        {QStringLiteral("近藤"), QStringLiteral("ｺﾝﾄﾞｳ")},
        {QStringLiteral("石井"), QStringLiteral("ｲｼｲ")},
        {QStringLiteral("坂本"), QStringLiteral("ｻｶﾓﾄ")},
        {QStringLiteral("遠藤"), QStringLiteral("ｴﾝﾄﾞｳ")},
        {QStringLiteral("青木"), QStringLiteral("ｱｵｷ")},
        {QStringLiteral("藤井"), QStringLiteral("ﾌｼﾞｲ")},
        {QStringLiteral("西村"), QStringLiteral("ﾆｼﾑﾗ")},
    };
    return names;
}

// At most two characters each, the share that a three-character family name leaves in the driver's
// name.
const QList<Named> &givenNames() {
    static const QList<Named> names = {
        {QStringLiteral("健一"), QStringLiteral("ｹﾝｲﾁ")},
        {QStringLiteral("誠"), QStringLiteral("ﾏｺﾄ")},
        {QStringLiteral("大輔"), QStringLiteral("ﾀﾞｲｽｹ")},
        {QStringLiteral("浩二"), QStringLiteral("ｺｳｼﾞ")},
        {QStringLiteral("隆"), QStringLiteral("ﾀｶｼ")},
        {QStringLiteral("和也"), QStringLiteral("ｶｽﾞﾔ")},
        {QStringLiteral("茂"), QStringLiteral("ｼｹﾞﾙ")},
        {QStringLiteral("博"), QStringLiteral("ﾋﾛｼ")},
        {QStringLiteral("修"), QStringLiteral("ｵｻﾑ")},
        {QStringLiteral("直樹"), QStringLiteral("ﾅｵｷ")},
        {QStringLiteral("実"), QStringLiteral("ﾐﾉﾙ")},
        {QStringLiteral("勝"), QStringLiteral("ﾏｻﾙ")},
        {QStringLiteral("恵子"), QStringLiteral("ｹｲｺ")},
        {QStringLiteral("裕子"), QStringLiteral("ﾕｳｺ")},
        {QStringLiteral("明美"), QStringLiteral("ｱｹﾐ")},
        {QStringLiteral("清"), QStringLiteral("ｷﾖｼ")},
        {QStringLiteral("正樹"), QStringLiteral("ﾏｻｷ")},
        {QStringLiteral("達也"), QStringLiteral("ﾀﾂﾔ")},
        {QStringLiteral("翔太"), QStringLiteral("ｼｮｳﾀ")},
        {QStringLiteral("聡"), QStringLiteral("ｻﾄｼ")},
    };
    return names;
}

// The first part of a customer's name: a family name, a place or a coined word.
const QList<Named> &companyStems() {
    // Built once, on the first call. The copy of the family names is extended here and
    // familyNames() itself stays as it is: 40 family names and 16 further words make 56 stems.
    static const QList<Named> stems = [] {
        QList<Named> list = familyNames();
        list += {
            {QStringLiteral("東都"), QStringLiteral("ﾄｳﾄ")},
            {QStringLiteral("新宿"), QStringLiteral("ｼﾝｼﾞｭｸ")},
            {QStringLiteral("大和"), QStringLiteral("ﾔﾏﾄ")},
            {QStringLiteral("日本橋"), QStringLiteral("ﾆﾎﾝﾊﾞｼ")},
            {QStringLiteral("丸の内"), QStringLiteral("ﾏﾙﾉｳﾁ")},
            {QStringLiteral("城南"), QStringLiteral("ｼﾞｮｳﾅﾝ")},
            {QStringLiteral("京浜"), QStringLiteral("ｹｲﾋﾝ")},
            {QStringLiteral("武蔵野"), QStringLiteral("ﾑｻｼﾉ")},
            {QStringLiteral("富士"), QStringLiteral("ﾌｼﾞ")},
            {QStringLiteral("朝日"), QStringLiteral("ｱｻﾋ")},
            {QStringLiteral("中央"), QStringLiteral("ﾁｭｳｵｳ")},
            {QStringLiteral("三協"), QStringLiteral("ｻﾝｷｮｳ")},
            {QStringLiteral("光和"), QStringLiteral("ｺｳﾜ")},
            {QStringLiteral("北斗"), QStringLiteral("ﾎｸﾄ")},
            {QStringLiteral("太平"), QStringLiteral("ﾀｲﾍｲ")},
            {QStringLiteral("協和"), QStringLiteral("ｷｮｳﾜ")},
        };
        return list;
    }();
    return stems;
}

// The number of entries is one of the three factors in the customer name numbering of
// writeMasters(), so an added entry changes how every combination number is read.
const QList<Named> &businesses() {
    static const QList<Named> kinds = {
        {QStringLiteral("商事"), QStringLiteral("ｼｮｳｼﾞ")},
        {QStringLiteral("建設"), QStringLiteral("ｹﾝｾﾂ")},
        {QStringLiteral("工業"), QStringLiteral("ｺｳｷﾞｮｳ")},
        {QStringLiteral("物産"), QStringLiteral("ﾌﾞｯｻﾝ")},
        {QStringLiteral("不動産"), QStringLiteral("ﾌﾄﾞｳｻﾝ")},
        {QStringLiteral("運輸"), QStringLiteral("ｳﾝﾕ")},
        {QStringLiteral("設計"), QStringLiteral("ｾｯｹｲ")},
        {QStringLiteral("印刷"), QStringLiteral("ｲﾝｻﾂ")},
        {QStringLiteral("電機"), QStringLiteral("ﾃﾞﾝｷ")},
        {QStringLiteral("食品"), QStringLiteral("ｼｮｸﾋﾝ")},
        {QStringLiteral("興産"), QStringLiteral("ｺｳｻﾝ")},
        {QStringLiteral("製作所"), QStringLiteral("ｾｲｻｸｼｮ")},
        {QStringLiteral("病院"), QStringLiteral("ﾋﾞｮｳｲﾝ")},
        {QStringLiteral("ホテル"), QStringLiteral("ﾎﾃﾙ")},
        {QStringLiteral("会計事務所"), QStringLiteral("ｶｲｹｲｼﾞﾑｼｮ")},
    };
    return kinds;
}

// An empty text stands for a name without any form; `before` is then not looked at.
struct CorporateForm {
    QString text;
    bool before; // written before the name (株式会社山田商事) or after it (山田商事株式会社)
};

// A form used both before and after the name has two entries and so counts as two different forms
// when names are combined.
const QList<CorporateForm> &corporateForms() {
    static const QList<CorporateForm> forms = {
        {QStringLiteral("株式会社"), true}, {QStringLiteral("株式会社"), false},
        {QStringLiteral("有限会社"), true}, {QStringLiteral("合同会社"), false},
        {QStringLiteral("医療法人"), true}, {QString(), true},
    };
    return forms;
}

struct Ward {
    QString name;
    QString post; // the first three digits of its postcodes
    QString tel;  // the area code of its telephone numbers
};

// An entry's position also decides the CHIKU code of its customers: the first is stored as "0001",
// the second as "0002". Inserting a district in the middle renumbers those after it.
const QList<Ward> &wards() {
    static const QList<Ward> list = {
        {QStringLiteral("千代田区"), QStringLiteral("100"), QStringLiteral("03")},
        {QStringLiteral("中央区"), QStringLiteral("104"), QStringLiteral("03")},
        {QStringLiteral("港区"), QStringLiteral("105"), QStringLiteral("03")},
        {QStringLiteral("新宿区"), QStringLiteral("160"), QStringLiteral("03")},
        {QStringLiteral("渋谷区"), QStringLiteral("150"), QStringLiteral("03")},
        {QStringLiteral("品川区"), QStringLiteral("141"), QStringLiteral("03")},
        {QStringLiteral("世田谷区"), QStringLiteral("154"), QStringLiteral("03")},
        {QStringLiteral("武蔵野市"), QStringLiteral("180"), QStringLiteral("0422")},
        {QStringLiteral("三鷹市"), QStringLiteral("181"), QStringLiteral("0422")},
        {QStringLiteral("府中市"), QStringLiteral("183"), QStringLiteral("042")},
    };
    return list;
}

const QList<QString> &towns() {
    static const QList<QString> list = {
        QStringLiteral("本町"),   QStringLiteral("中町"), QStringLiteral("栄町"),
        QStringLiteral("緑町"),   QStringLiteral("旭町"), QStringLiteral("桜台"),
        QStringLiteral("東一条"), QStringLiteral("西原"), QStringLiteral("南台"),
        QStringLiteral("北山"),
    };
    return list;
}

// Departure and arrival places: names fit the lines' 10 bytes.
const QList<Named> &placeNames() {
    static const QList<Named> list = {
        {QStringLiteral("本社"), QStringLiteral("ﾎﾝｼｬ")},
        {QStringLiteral("新宿駅"), QStringLiteral("ｼﾝｼﾞｭｸｴｷ")},
        {QStringLiteral("東京駅"), QStringLiteral("ﾄｳｷｮｳｴｷ")},
        {QStringLiteral("品川駅"), QStringLiteral("ｼﾅｶﾞﾜｴｷ")},
        {QStringLiteral("渋谷駅"), QStringLiteral("ｼﾌﾞﾔｴｷ")},
        {QStringLiteral("池袋駅"), QStringLiteral("ｲｹﾌﾞｸﾛｴｷ")},
        {QStringLiteral("羽田空港"), QStringLiteral("ﾊﾈﾀﾞｸｳｺｳ")},
        {QStringLiteral("成田空港"), QStringLiteral("ﾅﾘﾀｸｳｺｳ")},
        {QStringLiteral("吉祥寺駅"), QStringLiteral("ｷﾁｼﾞｮｳｼﾞｴｷ")},
        {QStringLiteral("三鷹駅"), QStringLiteral("ﾐﾀｶｴｷ")},
        {QStringLiteral("府中駅"), QStringLiteral("ﾌﾁｭｳｴｷ")},
        {QStringLiteral("市役所"), QStringLiteral("ｼﾔｸｼｮ")},
        {QStringLiteral("市民病院"), QStringLiteral("ｼﾐﾝﾋﾞｮｳｲﾝ")},
        {QStringLiteral("大学病院"), QStringLiteral("ﾀﾞｲｶﾞｸﾋﾞｮｳｲﾝ")},
        {QStringLiteral("中央病院"), QStringLiteral("ﾁｭｳｵｳﾋﾞｮｳｲﾝ")},
        {QStringLiteral("駅前ホテル"), QStringLiteral("ｴｷﾏｴﾎﾃﾙ")},
        {QStringLiteral("国際会議場"), QStringLiteral("ｺｸｻｲｶｲｷﾞｼﾞｮｳ")},
        {QStringLiteral("競馬場"), QStringLiteral("ｹｲﾊﾞｼﾞｮｳ")},
        {QStringLiteral("工業団地"), QStringLiteral("ｺｳｷﾞｮｳﾀﾞﾝﾁ")},
        {QStringLiteral("物流センター"), QStringLiteral("ﾌﾞﾂﾘｭｳｾﾝﾀｰ")},
        {QStringLiteral("ゴルフ場"), QStringLiteral("ｺﾞﾙﾌｼﾞｮｳ")},
        {QStringLiteral("斎場"), QStringLiteral("ｻｲｼﾞｮｳ")},
        {QStringLiteral("市民会館"), QStringLiteral("ｼﾐﾝｶｲｶﾝ")},
        {QStringLiteral("県庁"), QStringLiteral("ｹﾝﾁｮｳ")},
        {QStringLiteral("税務署"), QStringLiteral("ｾﾞｲﾑｼｮ")},
        {QStringLiteral("裁判所"), QStringLiteral("ｻｲﾊﾞﾝｼｮ")},
        {QStringLiteral("美術館"), QStringLiteral("ﾋﾞｼﾞｭﾂｶﾝ")},
        {QStringLiteral("商店街"), QStringLiteral("ｼｮｳﾃﾝｶﾞｲ")},
        {QStringLiteral("本町営業所"), QStringLiteral("ﾎﾝﾁｮｳｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("自宅"), QStringLiteral("ｼﾞﾀｸ")},
    };
    return list;
}

// The length of this list is the upper limit for the number of departments, whatever the number of
// vehicles.
const QList<Named> &departmentNames() {
    static const QList<Named> list = {
        {QStringLiteral("本社営業所"), QStringLiteral("ﾎﾝｼｬｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("北営業所"), QStringLiteral("ｷﾀｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("南営業所"), QStringLiteral("ﾐﾅﾐｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("東営業所"), QStringLiteral("ﾋｶﾞｼｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("西営業所"), QStringLiteral("ﾆｼｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("空港営業所"), QStringLiteral("ｸｳｺｳｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("駅前営業所"), QStringLiteral("ｴｷﾏｴｴｲｷﾞｮｳｼｮ")},
        {QStringLiteral("第二営業所"), QStringLiteral("ﾀﾞｲﾆｴｲｷﾞｮｳｼｮ")},
    };
    return list;
}

// The width is a minimum: 7 in width 3 gives "007", but 12345 in width 4 stays "12345". Callers
// that fill a column of fixed width must keep the value in range themselves.
QString zeroPadded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Closing days and how often customers choose them: the month's end most of all.
const QList<int> kClosingDays = {31, 20, 25, 15, 10, 5};
// Matched with kClosingDays by index, so both lists must keep the same length and order. The
// weights add up to 100, but the code sums them itself and does not depend on that.
const QList<int> kClosingWeights = {40, 20, 14, 12, 8, 6};

struct Vehicle {
    QString radio;  // M50_MUSEN, 3 digits
    QString number; // M50_SYARYOU, the plate's 4 digits
    // Two driver codes, as makeReport() chooses between index 0 and 1 by the day's parity.
    QList<QString> drivers;
};

// What the generator needs to remember of a customer row once it is written; the name and address
// are not kept.
struct Customer {
    QString code;
    int closingDay = 31;
    // A multiple of ten yen, 0 for a customer that owes nothing at the start. It is stored as KURI
    // and also serves as the amount due in the first month.
    double opening = 0;  // yen
    // Between 0.2 and just under 6.2 as writeMasters() draws it. A customer with 6 is drawn for a
    // ride about six times as often as one with 1.
    double activity = 1; // how much it rides, relative
};

// Code and name travel together because a report line stores both.
struct Place {
    QString code;
    QString name;
};

// One credit sale as held in memory. It is kept after writing so that the next day's correction
// can change it and write the report again without reading it back.
struct LineData {
    QString customer;
    QString ticket;
    Place from;
    Place to;
    // Without the toll. What the customer owes for the line is fare plus toll.
    double fare = 0;
    double toll = 0;
    QString remark;
    // Worked out from the customer's closing day and the date of the ride, so it has to be worked
    // out again whenever the customer changes.
    QDate sdate;
};

// The header values of one vehicle's day with its credit sales. The sums over the lines are not
// held here; writeReport() computes them at each save, so they cannot drift from the lines.
struct ReportData {
    // 0 until writeDay() has fetched a number; a correction saves under the same number again.
    double number = 0;
    QDate date;
    QString radio;
    QString vehicleNumber;
    QString driver;
    double distance = 0, occupied = 0, rides = 0, extraRides = 0, passengers = 0, taxCount = 0,
           fuel = 0, cash = 0;
    QList<LineData> lines;
};

// The bank, bill and maturity are filled only for kind 4 and stay empty for the others.
struct PaymentLine {
    int kind = 1;
    double amount = 0;
    QString bank;
    QString bill;
    QDate maturity;
};

// A payment with one or two lines. The first is the payment itself, which correctVoucher() relies
// on; a second holds the transfer fee the customer kept back.
struct VoucherData {
    double number = 0;
    QDate date;
    QDate sdate;
    QString customer;
    QList<PaymentLine> lines;
};

// Good for one run: the lists, sums and counts start empty and are never reset, so a second call
// of run() on the same object would add to those of the first.
class Generator {
public:
    Generator(const DemoPlan &plan, const DemoProgress &progress)
        : plan_(plan), progress_(progress), random_(plan.seed) {}

    DemoCounts run();

private:
    void writeMasters();
    void writeDay(const QDate &day);
    ReportData makeReport(const Vehicle &vehicle, const QDate &day);
    LineData makeLine(const QDate &day);
    VoucherData makeVoucher(const Customer &customer, const QDate &day, double amount);
    void writeReport(const ReportData &report, bool edit);
    void writeVoucher(const VoucherData &voucher, bool edit);
    void deleteVoucher(double number);
    void correct(ReportData &report);
    void correctVoucher(double number);
    const Customer &someCustomer();
    void advance();

    // A copy, so the caller's plan need not live as long as the generator.
    DemoPlan plan_;
    DemoProgress progress_;
    Random random_;
    DemoCounts counts_;
    // Steps finished so far, out of total_, which run() sets before the first call of advance().
    int done_ = 0;
    int total_ = 0;

    // Filled by writeMasters() and only read afterwards.
    QList<Vehicle> vehicles_;
    // Same order as activitySums_, and payersByDay_ holds indexes into it, so it must not be
    // reordered or shortened once the masters are written.
    QList<Customer> customers_;
    QList<Place> places_;
    // The running sum of the activity weights of customers_, for drawing a customer.
    QList<double> activitySums_;
    // Reports and vouchers of yesterday that the clerks correct today.
    QList<ReportData> toCorrect_;
    // Only the numbers; the contents are looked up in vouchers_, whereas toCorrect_ holds whole
    // reports.
    QList<double> vouchersToCorrect_;
    // Every voucher of the run that no correction has deleted, under its number. A correction
    // needs the earlier contents, since it changes one amount and saves all the lines again.
    QMap<double, VoucherData> vouchers_;
    // Sales per customer in the current and in the previous month: what they pay next month.
    QMap<QString, double> salesThisMonth_;
    // Starts with the opening balances, so customers already have something to pay in the first
    // month.
    QMap<QString, double> salesLastMonth_;
    // Payment days of this month per customer, drawn at the month's start.
    QMap<int, QList<int>> payersByDay_;

    // The record objects are made in run(), after its check of DM, and then reused for row after
    // row. A value needed later, such as a new number, must be taken out before the next RecRead.
    std::unique_ptr<TNippouHederRec> header_;
    std::unique_ptr<TNippouDetailRec> line_;
    // One record per line of the longest report so far, written together as the entry screen
    // writes a save's lines (one prepared insert).
    std::vector<std::unique_ptr<TNippouDetailRec>> lines_;
    // Serves new, corrected and deleted vouchers alike.
    std::unique_ptr<TNyukinRec> payment_;
};

// Called after the commit of the step it counts, so reported progress is already in the database.
void Generator::advance() {
    ++done_;
    // The callback is optional; an empty one is skipped.
    if (progress_)
        progress_(done_, total_);
}

DemoCounts Generator::run() {
    // This check and the next one throw before a single row is written.
    if (!DM)
        throw std::logic_error("GenerateDemoData: no data module installed");
    // At least one vehicle also ensures there are customers to draw, as there are twenty for each
    // vehicle.
    if (plan_.vehicles < 1 || plan_.months < 1)
        throw std::invalid_argument("GenerateDemoData: vehicles and months must be at least 1");
    // Without a first month the data starts in the current one, and the same seed then gives other
    // dates in another month.
    QDate first = plan_.firstMonth.isValid() ? plan_.firstMonth : QDate::currentDate();
    // Any day of the month is accepted and moved back to the 1st. writeDay() plans a month's
    // payments on its first day, so a start on the 15th would leave that month without payments.
    first = QDate(first.year(), first.month(), 1);
    // The first day no longer generated.
    const QDate end = first.addMonths(plan_.months);
    // One step for the masters, one per day and one for the closing corrections: January and
    // February of a common year give 1 + 59 + 1 = 61.
    total_ = 1 + int(first.daysTo(end)) + 1;

    header_ = std::make_unique<TNippouHederRec>(QStringLiteral("T10"));
    line_ = std::make_unique<TNippouDetailRec>(QStringLiteral("T11"));
    payment_ = std::make_unique<TNyukinRec>(QStringLiteral("T20"));

    // Has to come before the days, which draw from the vehicles, customers and places it collects.
    writeMasters();
    advance();
    for (QDate day = first; day < end; day = day.addDays(1))
        writeDay(day);
    // The corrections of the last day, made the morning after.
    {
        // The last day has no following writeDay() to correct it, so its corrections get a
        // transaction of their own. commit() is reached only when none of them has thrown.
        db::TransactionGuard guard(DM->FDTransaction1);
        for (ReportData &report : toCorrect_)
            correct(report);
        for (double number : std::as_const(vouchersToCorrect_))
            correctVoucher(number);
        guard.commit();
        toCorrect_.clear();
        vouchersToCorrect_.clear();
    }
    advance();
    // The counts are net: lines and payments that corrections deleted are already taken off.
    return counts_;
}

// Writes all masters in one transaction and keeps in memory what the days need. The order matters:
// departments come before the drivers and vehicles that carry their codes, and drivers before the
// vehicles they are assigned to.
void Generator::writeMasters() {
    db::TransactionGuard guard(DM->FDTransaction1);

    // Departments: a sales office per 25 vehicles or so.
    const int departments =
        std::clamp((plan_.vehicles + 24) / 25, 1, int(departmentNames().size()));
    {
        TBusyoRec rec(QStringLiteral("M20"));
        // The number of departments is rounded up: 25 vehicles give one, 26 give two, and 176 or
        // more give all eight.
        for (int i = 0; i < departments; ++i) {
            rec.RecRead(QString(), 0);
            // Codes run from "01" without gaps; drivers and vehicles rebuild them from their own
            // index instead of looking them up.
            rec.setCODES(zeroPadded(i + 1, 2));
            rec.setNAMES(departmentNames().at(i).name);
            rec.setKANAS(departmentNames().at(i).kana);
            rec.setSYSINFO(kNoteNew);
            // A refused row ends the whole run here, as in the other blocks below: the exception
            // leaves before the commit at the end of the method.
            if (!rec.RecWrite())
                throw std::runtime_error("GenerateDemoData: a department could not be written");
            ++counts_.departments;
        }
    }

    // Drivers: three for every two vehicles (day and night shifts, days off).
    const int drivers = plan_.vehicles * 3 / 2 + 1;
    // Position i holds the code of driver i, which is how the vehicles find their two drivers. One
    // vehicle gives 2 drivers, ten give 16.
    QList<QString> driverCodes;
    {
        TUntensyaRec rec(QStringLiteral("M30"));
        for (int i = 0; i < drivers; ++i) {
            const Named &family = random_.pick(familyNames());
            const Named &given = random_.pick(givenNames());
            rec.RecRead(QString(), 0);
            rec.setCODES(zeroPadded(i + 1, 4));
            // M30_NAME holds 10 bytes: five kanji, no room for a blank.
            rec.setNAMES(family.name + given.name);
            rec.setKANAS(family.kana + QLatin1Char(' ') + given.kana);
            // Drivers are dealt to the departments in turn: with three departments the codes run
            // 01, 02, 03, 01.
            rec.setM20_CODE(zeroPadded(i % departments + 1, 2));
            rec.setSYSINFO(kNoteNew);
            if (!rec.RecWrite())
                throw std::runtime_error("GenerateDemoData: a driver could not be written");
            // Taken from the record while it still holds this driver; the next round reuses the
            // object.
            driverCodes << rec.CODES();
            ++counts_.drivers;
        }
    }

    // Vehicles: radio numbers from 001, plate numbers of four digits.
    {
        TMusenRec rec(QStringLiteral("M50"));
        for (int i = 0; i < plan_.vehicles; ++i) {
            Vehicle vehicle;
            vehicle.radio = zeroPadded(i + 1, 3);
            // Drawn separately for each vehicle and not compared with the others; the radio number
            // is what tells vehicles apart.
            vehicle.number = zeroPadded(random_.between(1, 9999), 4);
            // Vehicles 0 and 1 get drivers 0, 1 and 1, 2; vehicles 2 and 3 get 3, 4 and 4, 5. The
            // shared driver is second on one vehicle and first on the other, and makeReport() uses
            // the same position for all vehicles on a given day, so nobody drives two vehicles at
            // once. The index stays below the number of drivers, so the modulo never wraps.
            vehicle.drivers << driverCodes.at((i * 3 / 2) % drivers)
                            << driverCodes.at((i * 3 / 2 + 1) % drivers);
            rec.RecRead(QString(), 0);
            rec.setMUSEN(vehicle.radio);
            rec.setSYARYOU(vehicle.number);
            rec.setKANAS(QStringLiteral("ﾑｾﾝ") + vehicle.radio);
            // Dealt out by the vehicle's own index, so a vehicle and its drivers can belong to
            // different departments.
            rec.setBUSYO(zeroPadded(i % departments + 1, 2));
            rec.setSYSINFO(kNoteNew);
            if (!rec.RecWrite())
                throw std::runtime_error("GenerateDemoData: a vehicle could not be written");
            vehicles_ << vehicle;
            ++counts_.vehicles;
        }
    }

    // Places.
    {
        THacyakuchiRec rec(QStringLiteral("M40"));
        for (int i = 0; i < placeNames().size(); ++i) {
            // The same pair goes into the master row and into places_, so report lines repeat
            // exactly what the master holds.
            const Place place{zeroPadded(i + 1, 4), placeNames().at(i).name};
            rec.RecRead(QString(), 0);
            rec.setCODES(place.code);
            rec.setNAMES(place.name);
            rec.setKANAS(placeNames().at(i).kana);
            rec.setSYSINFO(kNoteNew);
            if (!rec.RecWrite())
                throw std::runtime_error("GenerateDemoData: a place could not be written");
            places_ << place;
            ++counts_.places;
        }
    }

    // Customers: about twenty per vehicle, each name once.
    {
        // Customer codes have four digits, so 9999 is the limit; it takes effect from 500
        // vehicles.
        const int customers = std::min(plan_.vehicles * 20, 9999);
        // With the present lists 56 stems, 15 businesses and 6 forms give 5040 combinations,
        // enough for 252 vehicles without repeating a name.
        const int stems = int(companyStems().size());
        const int kinds = int(businesses().size());
        const int forms = int(corporateForms().size());
        // Every combination of stem, business and form is a distinct name; take them in a
        // shuffled order (Fisher-Yates with our own draws).
        QList<int> combos(stems * kinds * forms);
        // Starts with each combination number once; the swaps below only move them, so none is
        // lost or doubled.
        for (int i = 0; i < combos.size(); ++i)
            combos[i] = i;
        // Runs from the end, and i + 1 lets an entry stay in its place, which an even shuffle
        // needs.
        for (int i = int(combos.size()) - 1; i > 0; --i)
            std::swap(combos[i], combos[random_.below(i + 1)]);
        // Closing days in their shares of the whole (not drawn one by one, so that even a small
        // company uses every day), in a shuffled order.
        QList<int> closingDays;
        // Summed here so that the weights can be changed without touching the shares below.
        int totalWeight = 0;
        for (int w : kClosingWeights)
            totalWeight += w;
        for (int i = 0; i < customers; ++i) {
            // The middle of customer i's share on a scale of 0 to 99. With 20 customers q runs 2,
            // 7, 12 up to 97, which gives 8, 4, 3, 2, 2 and 1 customers for the six closing days.
            // As q stays below the sum of the weights, k cannot run past the list.
            int q = int((2LL * i + 1) * totalWeight / (2LL * customers));
            int k = 0;
            // Takes off each weight that q has passed: 42 is not below 40, leaves 2, and lands on
            // the second closing day.
            while (q >= kClosingWeights.at(k))
                q -= kClosingWeights.at(k++);
            closingDays << kClosingDays.at(k);
        }
        // Without this shuffle the lowest customer codes would all close at the month's end and
        // the highest on the 5th.
        for (int i = int(closingDays.size()) - 1; i > 0; --i)
            std::swap(closingDays[i], closingDays[random_.below(i + 1)]);
        TTokuisakiRec rec(QStringLiteral("M10"));
        double activitySum = 0;
        for (int i = 0; i < customers; ++i) {
            // Wraps round when there are more customers than combinations; the number appended to
            // the name below then keeps the names apart.
            const int combo = combos.at(i % combos.size());
            // A combination number is stem + stems * (kind + kinds * form), taken apart here
            // again. With 56 stems and 15 kinds, 1000 gives stem 48, kind 2 and form 1.
            const Named &stem = companyStems().at(combo % stems);
            const Named &kind = businesses().at(combo / stems % kinds);
            const CorporateForm &form = corporateForms().at(combo / stems / kinds);
            QString name = stem.name + kind.name;
            // From customer index 5040 on the second pass adds "2". It is added before the form,
            // so a form written after the name still comes last.
            if (i >= combos.size())
                name += QString::number(i / combos.size() + 1);
            if (!form.text.isEmpty())
                name = form.before ? form.text + name : name + form.text;
            // The index is kept, not only the district, because the CHIKU code is made from it.
            const int wardIndex = random_.below(int(wards().size()));
            const Ward &ward = wards().at(wardIndex);

            Customer customer;
            customer.code = zeroPadded(i + 1, 4);
            customer.closingDay = closingDays.at(i);
            // A few big accounts ride every day, most now and then.
            const double u = random_.unit();
            // The cube keeps most values low: u = 0.5 gives 0.95, and only u near 1 comes close to
            // 6.2.
            customer.activity = 0.2 + 6.0 * u * u * u;
            // Most accounts owe last month's rides when the demo starts.
            if (random_.chance(0.85))
                customer.opening =
                    10.0 * std::round(customer.activity * random_.between(800, 2600));

            rec.RecRead(QString(), 0);
            rec.setCODES(customer.code);
            rec.setNAMES(name);
            // The reading covers the stem and the business, not the form or an added number, so
            // several customers can share one.
            rec.setKANAS(stem.kana + kind.kana);
            // The district's three digits and four drawn ones make the seven digits, stored
            // without a hyphen.
            rec.setPOSTNO(ward.post + zeroPadded(random_.between(1, 9999), 4));
            rec.setADD1(QStringLiteral("東京都") + ward.name + random_.pick(towns()) +
                        QString::number(random_.between(1, 5)) + QStringLiteral("丁目") +
                        QString::number(random_.between(1, 30)) + QLatin1Char('-') +
                        QString::number(random_.between(1, 20)));
            if (random_.chance(0.3))
                rec.setADD2(stem.name + QStringLiteral("ビル") +
                            QString::number(random_.between(2, 12)) + QStringLiteral("階"));
            // The telephone's digits and the district's place code, as the customer master
            // stores them.
            rec.setTELS(ward.tel +
                        zeroPadded(random_.between(1000, 9999), ward.tel.size() == 2 ? 4 : 2) +
                        zeroPadded(random_.between(0, 9999), 4));
            rec.setCHIKU(zeroPadded(wardIndex + 1, 4));
            rec.setSIME(customer.closingDay);
            // setKURI is given the yen times 10000 as an integer: 16,150 yen becomes 161,500,000.
            // The opening balance is whole yen, so the conversion drops nothing.
            rec.setKURI(std::int64_t(customer.opening) * 10000);
            rec.setSYSINFO(kNoteNew);
            if (!rec.RecWrite())
                throw std::runtime_error("GenerateDemoData: a customer could not be written");
            // The running sum is appended in step with customers_, which lets someCustomer() use
            // an index into one for the other.
            activitySum += customer.activity;
            activitySums_ << activitySum;
            customers_ << customer;
            // An opening of 0 is entered too; writeDay() skips such customers when it plans the
            // payments.
            salesLastMonth_[customer.code] = customer.opening;
            ++counts_.customers;
        }
    }
    guard.commit();
}

// Draws a customer with a chance proportional to its activity, by binary search in the running
// sums. The customers must have been written first, as last() needs an entry.
const Customer &Generator::someCustomer() {
    const double r = random_.unit() * activitySums_.last();
    // The first sum above r marks the customer. Activities 0.2, 1 and 6 give the sums 0.2, 1.2 and
    // 7.2; r = 1.0 finds 1.2, the second customer.
    const auto it = std::upper_bound(activitySums_.cbegin(), activitySums_.cend(), r);
    // r stays below the last sum, so the limit only guards against an index past the end.
    const qsizetype i = std::min<qsizetype>(it - activitySums_.cbegin(), customers_.size() - 1);
    return customers_.at(i);
}

// Makes up one credit sale. The number of draws it takes varies, because some are made only when
// an earlier one calls for them.
LineData Generator::makeLine(const QDate &day) {
    LineData line;
    const Customer &customer = someCustomer();
    line.customer = customer.code;
    line.sdate = TTokuisakiRec::SeikyubiOf(customer.closingDay, day);
    // One letter from A to D and six digits, such as "B004217". Nothing keeps two lines from
    // getting the same ticket.
    line.ticket = QStringLiteral("%1%2")
                      .arg(QChar(u'A' + random_.below(4)))
                      .arg(random_.between(0, 999999), 6, 10, QLatin1Char('0'));
    line.from = random_.pick(places_);
    // Draws again until the arrival differs from the departure; this ends only because there are
    // at least two places.
    do
        line.to = random_.pick(places_);
    while (line.to.code == line.from.code);
    // Fares run in steps of 100 yen from the 500 yen of the first kilometre; most rides are
    // short, some go out to the airports.
    const int steps = random_.chance(0.85) ? random_.between(2, 25) : random_.between(25, 160);
    // The short rides of 2 to 25 steps cost 700 to 3,000 yen, the long ones of 25 to 160 steps
    // 3,000 to 16,500 yen.
    line.fare = 500 + 100.0 * steps;
    // Every ride above 25 steps, that is above 3,000 yen, has a toll; of the others about 6 in 100
    // do.
    if (steps > 25 || random_.chance(0.06)) {
        static const QList<double> tolls = {330, 520, 700, 930, 1320, 1950};
        line.toll = random_.pick(tolls);
    }
    if (random_.chance(0.05)) {
        static const QList<QString> remarks = {QStringLiteral("迎車"), QStringLiteral("予約"),
                                               QStringLiteral("領収書済"),
                                               QStringLiteral("待機あり")};
        line.remark = random_.pick(remarks);
    }
    return line;
}

// Makes up one vehicle's day in memory. The number is left at 0 for writeDay() to fill in.
ReportData Generator::makeReport(const Vehicle &vehicle, const QDate &day) {
    ReportData report;
    report.date = day;
    report.radio = vehicle.radio;
    report.vehicleNumber = vehicle.number;
    // Odd days take the second driver, even days the first. After a month of 31 days the same
    // driver is on twice running, on the 31st and the 1st.
    report.driver = vehicle.drivers.at(day.day() % 2);
    // 0 is possible; such a report is written with its header alone.
    const int lines = random_.between(0, 30);
    for (int i = 0; i < lines; ++i)
        report.lines << makeLine(day);
    // Credit sales and 5 to 25 further rides, so the rides always outnumber the lines.
    report.rides = lines + random_.between(5, 25);
    report.extraRides = random_.between(0, 4);
    // At least one passenger per ride and on average at most one and a half: 20 rides give 20 to
    // 30.
    report.passengers = report.rides + random_.between(0, int(report.rides) / 2);
    report.distance = random_.between(180, 360);
    // 40 to 65 percent of the distance, rounded to whole units, so it never exceeds the distance.
    report.occupied = std::round(report.distance * random_.between(40, 65) / 100.0);
    report.taxCount = random_.between(0, 4);
    report.fuel = random_.between(20, 48);
    // 15,000 to 60,000 yen in steps of ten. It is drawn on its own and not derived from the number
    // of rides.
    report.cash = 10.0 * random_.between(1500, 6000);
    return report;
}

// Saves a report as a whole, new or corrected: the header with fresh totals, then all lines in
// place of the stored ones. The caller must have set the number. It leaves the counts and the
// sales per customer alone; those are the callers' task.
void Generator::writeReport(const ReportData &report, bool edit) {
    double credit = 0;
    double tolls = 0;
    for (const LineData &line : report.lines) {
        credit += line.fare;
        tolls += line.toll;
    }
    TNippouHederRec &h = *header_;
    h.RecRead(0, 0);
    h.setCODES(report.number);
    h.setDATES(report.date);
    h.setMUSENS(report.radio);
    h.setSYARYOUS(report.vehicleNumber);
    h.setUNNTENNS(report.driver);
    h.setSOUKOU(report.distance);
    h.setJISYA(report.occupied);
    h.setJOSYA_CNT(report.rides);
    h.setJIGO_CNT(report.extraRides);
    h.setJO_NINNZUU(report.passengers);
    h.setZEI_CNT(report.taxCount);
    h.setNENRYOUs(report.fuel);
    // Fares of 12,000, tolls of 700 and cash of 30,000 give 12,700 here and 42,700 in GOUKEI.
    // KOUSOKU repeats the 700 that is already part of both.
    h.setMISYUU(credit + tolls);
    h.setGENSYUU(report.cash);
    h.setGOUKEI(credit + tolls + report.cash);
    h.setZEI(0);
    h.setKOUSOKU(tolls);
    h.setSYSINFO(edit ? kNoteEdit : kNoteNew);
    if (!h.RecWrite())
        throw std::runtime_error("GenerateDemoData: a daily report could not be written");

    // As the entry screen saves: the stored lines into history, then the lines anew.
    line_->Rec_del(report.number);
    // Points at records owned by lines_. Growing lines_ moves the owning pointers but not the
    // records, so entries collected earlier stay valid. Its size is also the index of the next
    // free record.
    QList<TNippouDetailRec *> written;
    for (const LineData &line : report.lines) {
        if (written.size() == qsizetype(lines_.size()))
            lines_.push_back(std::make_unique<TNippouDetailRec>(QStringLiteral("T11")));
        TNippouDetailRec &d = *lines_[written.size()];
        d.RecRead(0, 0, 0);
        d.setCODES(report.number);
        // Numbered from 1 in the order of the list, so a report that lost a line in a correction
        // is numbered again without a gap.
        d.setNOS(double(written.size() + 1));
        d.setM10_CODE(line.customer);
        d.setTIKETTO(line.ticket);
        d.setM40_FCD(line.from.code);
        d.setM40_FNAME(line.from.name);
        d.setM40_TCD(line.to.code);
        d.setM40_TNAME(line.to.name);
        d.setAMOUNT(line.fare);
        d.setBIKOU(line.remark);
        d.setSDATE(line.sdate);
        d.setKOUSOKU(line.toll);
        d.setSYSINFO(edit ? kNoteEdit : kNoteNew);
        written << &d;
    }
    // An answer of 0 or above is taken as a failure and ends the run, a negative one as success.
    if (TNippouDetailRec::WriteLines(written) >= 0)
        throw std::runtime_error("GenerateDemoData: a credit-sale line could not be written");
}

// The clerk corrects a report typed the day before: a fare or a customer mistyped, a line
// entered twice. Every line is decided on its own; the report is saved again when any changed.
void Generator::correct(ReportData &report) {
    // Stays false when every line is kept as it was; then nothing is written at all.
    bool changed = false;
    QList<LineData> kept;
    for (LineData line : std::as_const(report.lines)) {
        // Deletion is drawn first, so an edit is considered only for lines that stay and editShare
        // applies to the remainder.
        if (random_.chance(plan_.deleteShare)) {
            changed = true;
            salesThisMonth_[line.customer] -= line.fare + line.toll;
            --counts_.lines;
            continue;
        }
        if (random_.chance(plan_.editShare)) {
            changed = true;
            // The old amount is taken off before the line changes and the new one added
            // afterwards, so a changed customer moves the whole amount from one account to the
            // other.
            salesThisMonth_[line.customer] -= line.fare + line.toll;
            // About three in ten edits change the customer, the rest the fare. Either draw can hit
            // the old value again; the report still counts as changed and is saved.
            if (random_.chance(0.3)) {
                const Customer &customer = someCustomer();
                line.customer = customer.code;
                // Based on the day of the ride, not the day of the correction.
                line.sdate = TTokuisakiRec::SeikyubiOf(customer.closingDay, report.date);
            } else {
                // Moves the fare by up to 500 yen either way but not below 500: 700 with a draw of
                // -5 would be 200 and becomes 500.
                line.fare = std::max(500.0, line.fare + 100.0 * random_.between(-5, 5));
            }
            salesThisMonth_[line.customer] += line.fare + line.toll;
        }
        kept << line;
    }
    if (!changed)
        return;
    // Must be set before the save, which takes both the totals and the lines from the report.
    report.lines = kept;
    writeReport(report, true);
}

// Makes up a payment whose lines add up to `amount`. The number stays 0 until writeDay() sets it.
VoucherData Generator::makeVoucher(const Customer &customer, const QDate &day, double amount) {
    VoucherData voucher;
    voucher.date = day;
    voucher.customer = customer.code;
    voucher.sdate = TTokuisakiRec::SeikyubiOf(customer.closingDay, day);
    PaymentLine main;
    // Transfers most of all, then cash, cards, bills and cheques.
    static const QList<int> kinds = {3, 1, 9, 4, 2, 10};
    // Matched with `kinds` by index, and adding up to 100. A draw of 75 passes 62 and 12 and lands
    // on index 2, kind 9.
    static const QList<int> weights = {62, 12, 8, 7, 6, 5};
    main.kind = kinds.at(random_.weighted(weights));
    main.amount = amount;
    if (main.kind == 3 && random_.chance(0.35)) {
        // The customer deducted the bank's transfer fee.
        static const QList<double> fees = {440, 660, 770, 880};
        PaymentLine fee;
        fee.kind = 7;
        // The fee is capped at the amount, so the main line never turns negative. Of 10,000 yen
        // with a fee of 440, 9,560 arrive; of 300 yen the fee takes all and the main line is 0.
        fee.amount = std::min(amount, random_.pick(fees));
        main.amount = amount - fee.amount;
        voucher.lines << main << fee;
        return voucher;
    }
    // Only kind 4 carries a bank, a bill number and a maturity, which lies 60, 90 or 120 days
    // after the payment.
    if (main.kind == 4) {
        static const QList<QString> banks = {
            QStringLiteral("みずほ銀行"), QStringLiteral("三菱UFJ銀行"),
            QStringLiteral("三井住友銀行"), QStringLiteral("りそな銀行"),
            QStringLiteral("多摩信用金庫")};
        main.bank = random_.pick(banks);
        main.bill = QStringLiteral("AB%1").arg(random_.between(0, 99999), 5, 10, QLatin1Char('0'));
        static const QList<int> terms = {60, 90, 120};
        main.maturity = day.addDays(random_.pick(terms));
    }
    voucher.lines << main;
    return voucher;
}

// Writes every line of a voucher as a row of its own under the shared number. With `edit` the
// stored rows are removed first, so the voucher passed in must hold all its lines and not just the
// changed one.
void Generator::writeVoucher(const VoucherData &voucher, bool edit) {
    TNyukinRec &p = *payment_;
    // As the payment entry saves: a changed voucher's rows into history (flagging the invoice
    // they were credited on), then its lines, which keep that invoice.
    double invoice = 0;
    if (edit) {
        p.RecRead(voucher.number, 1, 0);
        // Has to be read before Rec_del, since the rows written below take it over. A new voucher
        // keeps the 0 from above.
        invoice = p.T40_CODE();
        p.Rec_del(voucher.number);
    }
    for (int i = 0; i < voucher.lines.size(); ++i) {
        const PaymentLine &line = voucher.lines.at(i);
        p.RecRead(0, i + 1, 0);
        p.setCODES(voucher.number);
        // Counted from 0 here, while the lines of a report count from 1.
        p.setLINES(i);
        p.setDATES(voucher.date);
        p.setM10_CODE(voucher.customer);
        p.setKUBUN(line.kind);
        p.setAMOUNT(line.amount);
        p.setGINKOU(line.bank);
        p.setTEGNO(line.bill);
        p.setMANKBI(line.maturity);
        p.setSDATE(voucher.sdate);
        p.setT40_CODE(invoice);
        p.setSYSINFO(edit ? kNoteEdit : kNoteNew);
        if (!p.RecWrite())
            throw std::runtime_error("GenerateDemoData: a payment could not be written");
    }
}

void Generator::deleteVoucher(double number) {
    TNyukinRec &p = *payment_;
    // The voucher is read before it is removed, the same two steps writeVoucher() takes for a
    // changed one.
    p.RecRead(number, 1, 0);
    p.Rec_del(number);
}

// The clerk corrects yesterday's payment: an amount mistyped, or a voucher entered twice.
void Generator::correctVoucher(double number) {
    if (random_.chance(plan_.deleteShare)) {
        // The lines have to be counted while the voucher is still in the map; afterwards value()
        // would answer an empty one and nothing would be taken off.
        counts_.payments -= int(vouchers_.value(number).lines.size());
        vouchers_.remove(number);
        deleteVoucher(number);
        return;
    }
    if (random_.chance(plan_.editShare)) {
        // The entry exists, because writeDay() stores each voucher when it queues its number. The
        // reference changes it in place, so the map keeps what is written.
        VoucherData &voucher = vouchers_[number];
        // Only the main line changes; a transfer fee on the second line stays as it was.
        PaymentLine &line = voucher.lines.first();
        // Up to 1,000 yen either way in steps of ten, but never below 100: 500 yen with a draw of
        // -100 ends at 100.
        line.amount = std::max(100.0, line.amount + 10.0 * random_.between(-100, 100));
        writeVoucher(voucher, true);
    }
}

// Generates one day: on the 1st the payment plan of the month, then in one transaction yesterday's
// corrections, a report for each vehicle and the payments due. Days must be passed in order and
// without gaps, as each works on what the one before left behind.
void Generator::writeDay(const QDate &day) {
    if (day.day() == 1) {
        // A new month: last month's sales are what the customers pay in this one, each on a
        // day of its own (transfers mostly in the last ten days).
        if (!salesThisMonth_.isEmpty())
            salesLastMonth_ = salesThisMonth_;
        // On the run's first day this map is still empty and the check above leaves the opening
        // balances in place; from the second month on the previous month's sales replace them.
        salesThisMonth_.clear();
        payersByDay_.clear();
        for (int i = 0; i < customers_.size(); ++i) {
            // Nothing due means no payment, and 7 in 100 of those who owe skip the month. The
            // chance is drawn only for customers with an amount due.
            if (salesLastMonth_.value(customers_.at(i).code) <= 0 || !random_.chance(0.93))
                continue;
            const int dayOfMonth = random_.chance(0.7)
                                       ? random_.between(day.daysInMonth() - 10, day.daysInMonth())
                                       : random_.between(1, day.daysInMonth());
            // Stores the index into customers_; several customers can fall on the same day.
            payersByDay_[dayOfMonth] << i;
        }
    }

    // Covers the corrections, the reports and the payments, so an exception in any of them leaves
    // before the day is committed.
    db::TransactionGuard guard(DM->FDTransaction1);
    // Yesterday's corrections first, as the office does in the morning.
    for (ReportData &report : toCorrect_)
        correct(report);
    for (double number : std::as_const(vouchersToCorrect_))
        correctVoucher(number);
    // Must be emptied before today's reports and vouchers are added below, or yesterday's would be
    // corrected again tomorrow.
    toCorrect_.clear();
    vouchersToCorrect_.clear();

    for (const Vehicle &vehicle : std::as_const(vehicles_)) {
        ReportData report = makeReport(vehicle, day);
        // The number is copied out at once, because writeReport() reuses this record and starts by
        // reading over it.
        header_->GetNewCode();
        report.number = header_->CODES();
        // 0 means that no number was given; without this check the report would be saved under 0.
        if (report.number == 0)
            throw std::runtime_error("GenerateDemoData: no report number");
        writeReport(report, false);
        ++counts_.reports;
        // The count and the sales are taken before the report is moved into toCorrect_, which
        // leaves the local one without dependable contents.
        counts_.lines += int(report.lines.size());
        for (const LineData &line : std::as_const(report.lines))
            salesThisMonth_[line.customer] += line.fare + line.toll;
        toCorrect_ << std::move(report);
    }

    // A day without payers gives an empty list and the loop is skipped.
    for (int index : payersByDay_.value(day.day())) {
        const Customer &customer = customers_.at(index);
        // Mostly the whole amount; now and then a part, rounded to a thousand yen.
        double amount = salesLastMonth_.value(customer.code);
        // Half the amount, rounded down to a thousand but at least 1,000 yen: 16,150 gives 8,000,
        // and 1,500 gives 1,000.
        if (random_.chance(0.1))
            amount = std::max(1000.0, std::floor(amount * 0.5 / 1000) * 1000);
        VoucherData voucher = makeVoucher(customer, day, amount);
        payment_->GetNewCode();
        voucher.number = payment_->CODES();
        if (voucher.number == 0)
            throw std::runtime_error("GenerateDemoData: no payment number");
        writeVoucher(voucher, false);
        counts_.payments += int(voucher.lines.size());
        // Queued for tomorrow's corrections, with the contents stored in vouchers_ beside it;
        // correctVoucher() needs both.
        vouchersToCorrect_ << voucher.number;
        vouchers_.insert(voucher.number, voucher);
    }
    guard.commit();
    // Comes after the commit, so a day that failed is not reported as done.
    advance();
}

} // namespace

// Each call works with a fresh generator and shares nothing with earlier calls. It returns when
// everything is written; a failure reaches the caller as an exception, and the days committed
// before it stay in the database.
DemoCounts GenerateDemoData(const DemoPlan &plan, const DemoProgress &progress) {
    return Generator(plan, progress).run();
}

} // namespace vornex::demo
