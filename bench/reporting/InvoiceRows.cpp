/*
 * Builds repeatable invoice rows dated May 2024 and turns row sets into CSV text. The count-based
 * overload draws one plan per invoice and hands the list to the plan-based one, which draws
 * customer, balance, payment and rides and repeats the invoice's own values on each of its rows.
 * Each call feeds its draws from one engine, so a draw added, dropped or moved changes the values
 * that follow it, in later invoices too.
 */
#include "InvoiceRows.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <random>

namespace vornex::bench {

namespace {

const char16_t *const kCompanies[] = {
    u"山田商事株式会社",           u"株式会社フェルン物産", u"東和建設株式会社",
    u"医療法人社団 中央病院",      u"北星ホテル株式会社",   u"社会福祉法人 みどり会",
    u"丸三運輸有限会社",           u"青葉不動産株式会社",   u"日の出印刷株式会社",
    u"桜井総合法律事務所",         u"緑町クリニック",       u"新栄電機工業株式会社",
    u"株式会社オーシャンリゾート", u"港南信用金庫 本店",    u"学校法人 白百合学園",
    u"株式会社東都システムズ",     u"大和屋呉服店",         u"合同会社ハーバーライト",
};
const char16_t *const kPlaces[] = {
    u"本社",         u"東京駅八重洲口", u"品川駅港南口",     u"羽田空港第1ターミナル",
    u"新宿駅西口",   u"六本木ヒルズ",   u"大手町",           u"渋谷駅",
    u"横浜駅東口",   u"成田空港",       u"帝国ホテル",       u"国立がん研究センター",
    u"築地",         u"浜松町",         u"みなとみらい",     u"赤坂見附",
    u"日本橋三越前", u"上野駅公園口",   u"東京ビッグサイト", u"虎ノ門ヒルズ",
};
const char16_t *const kCities[] = {
    u"東京都千代田区丸の内", u"東京都港区芝浦",   u"東京都中央区日本橋",
    u"神奈川県横浜市西区",   u"東京都品川区大崎", u"東京都新宿区西新宿",
};
// An entry's share of this list is its chance of being drawn: one repeated five times in ten lands
// on about half of the rides.
const char16_t *const kRemarks[] = {
    u"", u"", u"", u"", u"", u"高速代含む", u"迎車", u"待機30分", u"予約", u"貸切",
};
const char16_t *const kLongRemark =
    u"往路は首都高速経由、帰路は一般道。途中で書類の受け渡しのため二か所に立ち寄り（約20分待機）。"
    u"お客様のご依頼により領収書は本社経理部宛てに別途郵送。";

QString s(const char16_t *text) {
    return QString::fromUtf16(text);
}

QList<Column> invoiceColumns() {
    auto col = [](const char *name, Value::Type type) {
        Column c;
        c.name = QLatin1String(name);
        c.type = type;
        return c;
    };
    using T = Value::Type;
    // generateInvoices() appends its 21 values by position, so a column added or moved here needs
    // the same change there.
    return {col("T40_CODE", T::Double), col("T40_M10_CODE", T::Text), col("T40_DATE", T::DateTime),
            col("T40_KURI", T::Double), col("T40_NYUU", T::Double),   col("T40_URI", T::Double),
            col("SIMEBI", T::Int),      col("DENPYOCOUNT", T::Int),   col("M10_NAME", T::Text),
            col("M10_POST", T::Text),   col("M10_ADD1", T::Text),     col("M10_ADD2", T::Text),
            col("RKBN", T::Int),        col("RDATE", T::DateTime),    col("RTIKETTO", T::Text),
            col("RFNAME", T::Text),     col("RTNAME", T::Text),       col("RAMOUNT", T::Double),
            col("RMUSEN", T::Text),     col("RBIKOU", T::Text),       col("RNKBN", T::Int)};
}

} // namespace

DataSet generateInvoices(const QList<InvoicePlan> &invoices, unsigned seed) {
    std::mt19937 rng(seed);
    // Both bounds are inclusive, which is why array picks end at size - 1.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DataSet rows(invoiceColumns());
    const QDate closing(2024, 5, 31);
    const int companyCount = int(std::size(kCompanies));
    for (int i = 0; i < invoices.size(); ++i) {
        const InvoicePlan &plan = invoices[i];
        const double code = 24050001 + i;
        const QString customer = QString::number(i + 1).rightJustified(4, u'0');
        QString name = s(kCompanies[i % companyCount]);
        // The 18 names are reused with a branch number: i = 20 takes kCompanies[2] and 20 / 18 + 1
        // = 2, so no two invoices share a name.
        if (i >= companyCount)
            name += QStringLiteral(" 第%1営業所").arg(i / companyCount + 1);
        const QString post =
            QStringLiteral("%1-%2").arg(pick(100, 199)).arg(pick(0, 9999), 4, 10, QChar(u'0'));
        const QString add1 =
            s(kCities[pick(0, int(std::size(kCities)) - 1)]) +
            QStringLiteral("%1-%2-%3").arg(pick(1, 9)).arg(pick(1, 20)).arg(pick(1, 30));
        const QString add2 = pick(0, 2) == 0
                                 ? QString()
                                 : QStringLiteral("第%1ビル %2階").arg(pick(1, 9)).arg(pick(2, 15));
        const double kuri = pick(0, 30) * 1000 + pick(0, 99) * 10;
        // The balance is a multiple of 10 up to 30,990, so half of it is still whole yen: 12,350
        // gives 6,175. About one payment in four is such a half.
        const double nyuu = plan.payment ? (pick(0, 3) == 0 ? kuri / 2 : kuri) : 0;

        struct Line {
            int kbn;
            QDate date;
            QString ticket, from, to, musen, remark;
            double amount;
            int kind;
        };
        QList<Line> lines;
        // A drawn balance of 0 leaves nothing to pay, so the invoice gets no payment line even
        // when its plan asks for one. Without rides as well, it adds no rows at all.
        if (plan.payment && nyuu > 0)
            lines << Line{1,    QDate(2024, 5, pick(5, 25)), {}, {}, {}, {}, {},
                          nyuu, pick(1, 4) == 1 ? 1 : 3};
        QList<Line> rides;
        for (int r = 0; r < plan.rides; ++r) {
            Line line{2,
                      QDate(2024, 5, pick(1, 31)),
                      QStringLiteral("%1").arg(pick(100000, 999999)),
                      s(kPlaces[pick(0, int(std::size(kPlaces)) - 1)]),
                      s(kPlaces[pick(0, int(std::size(kPlaces)) - 1)]),
                      QString::number(pick(1, 60)).rightJustified(3, u'0'),
                      s(kRemarks[pick(0, int(std::size(kRemarks)) - 1)]),
                      double(pick(73, 2500) * 10),
                      0};
            // Overwriting the remark after its draw keeps the random sequence the same with or
            // without the flag. The index counts rides before sorting, so with 5 rides the third
            // one generated gets it, wherever its date then puts it.
            if (plan.longRemark && r == plan.rides / 2)
                line.remark = s(kLongRemark);
            rides << line;
        }
        // A stable sort keeps rides of the same day in the order they were drawn, so ties do not
        // depend on the sort's implementation. The payment is already in the other list and stays
        // first.
        std::stable_sort(rides.begin(), rides.end(),
                         [](const Line &a, const Line &b) { return a.date < b.date; });
        lines << rides;
        // Summed before any row is appended because each row carries the total; the payment is
        // left out by looping over the rides alone.
        double uri = 0;
        for (const Line &l : rides)
            uri += l.amount;
        for (const Line &l : lines) {
            rows.appendRow({Value(code),
                            Value(customer),
                            Value(QDateTime(closing, QTime(0, 0))),
                            Value(kuri),
                            Value(nyuu),
                            Value(uri),
                            Value(31),
                            Value(int(rides.size())),
                            Value(name),
                            Value(post),
                            Value(add1),
                            Value(add2),
                            Value(l.kbn),
                            Value(QDateTime(l.date, QTime(0, 0))),
                            Value(l.ticket),
                            Value(l.from),
                            Value(l.to),
                            Value(l.amount),
                            Value(l.musen),
                            Value(l.remark),
                            Value(l.kind)});
        }
    }
    return rows;
}

DataSet generateInvoices(int count, int minRides, int maxRides, unsigned seed) {
    // A different seed keeps the plan draws from repeating the sequence that the row draws start
    // with. The distribution requires minRides <= maxRides.
    std::mt19937 rng(seed ^ 0x5a5a5a5au);
    QList<InvoicePlan> plans;
    for (int i = 0; i < count; ++i) {
        InvoicePlan plan;
        plan.rides = std::uniform_int_distribution<int>(minRides, maxRides)(rng);
        plan.payment = std::uniform_int_distribution<int>(0, 4)(rng) != 0;
        // Picked by position, not by chance: the 8th, 33rd, 58th invoice and so on.
        plan.longRemark = i % 25 == 7;
        plans << plan;
    }
    return generateInvoices(plans, seed);
}

QByteArray toCsv(const DataSet &rows) {
    auto field = [](QString text) {
        // Quotes are doubled before the outer pair is added, otherwise the outer pair would be
        // doubled too: a"b becomes "a""b".
        if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n')) {
            text.replace(u'"', QStringLiteral("\"\""));
            text = u'"' + text + u'"';
        }
        return text;
    };
    QString out = rows.columnNames().join(u',') + u'\n';
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c) {
            const Value &v = rows.value(r, c);
            if (v.type() == Value::Type::DateTime)
                cells << v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
            else
                cells << field(v.toString());
        }
        out += cells.join(u',') + u'\n';
    }
    return out.toUtf8();
}

} // namespace vornex::bench
