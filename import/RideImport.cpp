/*
 * Turns a CSV file of taxi rides into daily reports in the database, in two steps. CheckRides
 * decodes and parses the bytes, finds the columns through a Profile kept in the ini file, checks
 * rows against the masters, drops rides already stored and groups the rest into planned reports.
 * ImportRides then writes that plan in one transaction without comparing it with the database
 * again, so a CheckResult should be fresh and serve one import. Problems in the data are collected
 * as messages with file line numbers, while an unclosed quote, an unknown profile or a failed
 * write throws.
 */
#include "RideImport.h"

#include "Connection.h"
#include "DM_Kinmu.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "EntryDate.h"
#include "Errors.h"
#include "IniFile.h"
#include "Queries.h"
#include "RecordError.h"
#include "Sjis.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <memory>
#include <vector>

namespace vornex::rides {

namespace {

// Name of the built-in profile. LoadProfile accepts it even when the ini file has no section for
// it, and ProfileNames lists it first.
const QString kStandard = QStringLiteral("標準");
const QString kSectionPrefix = QStringLiteral("RideImport.");

// The key names the field in the ini file, the heading is the column title looked for by default,
// and the caption is what messages call the field.
struct FieldInfo {
    const char *key;
    const char16_t *heading;
    const char16_t *caption;
};

// Indexed by the numeric value of Field, so the rows must stay in the order of that enum; a row
// out of place would give one field the key and heading of another.
const FieldInfo kFields[kFieldCount] = {
    {"Date", u"日付", u"日付"},
    {"Driver", u"運転者", u"運転者コード"},
    {"Radio", u"無線", u"無線番号"},
    {"Vehicle", u"車両", u"車両番号"},
    {"Customer", u"得意先", u"得意先コード"},
    {"Fare", u"料金", u"料金"},
    {"Toll", u"高速", u"高速料金"},
    {"FromCode", u"発地", u"発地コード"},
    {"FromName", u"発地名", u"発地名"},
    {"ToCode", u"着地", u"着地コード"},
    {"ToName", u"着地名", u"着地名"},
    {"Ticket", u"チケット", u"チケット№"},
    {"Remark", u"備考", u"備考"},
};

const FieldInfo &info(Field field) {
    return kFields[int(field)];
}

Field fieldAt(int i) {
    return Field(i);
}

// The widths of the texts in Shift-JIS bytes, as the record classes hold them.
int widthOf(Field field) {
    // Field::Date, Field::Fare and Field::Toll have no text width and fall to 0. A text field
    // added to the width check in CheckRides needs a case here, or each non-empty value of it
    // would be refused as too long.
    switch (field) {
    case Field::Driver:
        return TNippouHederRec::kUnntennBytes;
    case Field::Radio:
        return TNippouHederRec::kMusenBytes;
    case Field::Vehicle:
        return TNippouHederRec::kSyaryouBytes;
    case Field::Customer:
        return TNippouDetailRec::kM10CodeBytes;
    case Field::FromCode:
    case Field::ToCode:
        return TNippouDetailRec::kPlaceCodeBytes;
    case Field::FromName:
    case Field::ToName:
        return TNippouDetailRec::kPlaceNameBytes;
    case Field::Ticket:
        return TNippouDetailRec::kTikettoBytes;
    case Field::Remark:
        return TNippouDetailRec::kBikouBytes;
    default:
        return 0;
    }
}

// Tries UTF-8 first and falls back to Shift-JIS when the bytes are not valid UTF-8. A file of
// plain ASCII is therefore reported as UTF-8.
QString decode(const QByteArray &content, QString *encoding) {
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is turned into a QString, so this must stay a QString
    // and come before hasError().
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = QStringLiteral("UTF-8");
        return text;
    }
    *encoding = QStringLiteral("Shift-JIS");
    return fromSjis(bytes);
}

// Accepts 2024/4/1, 2024-04-01, 2024.4.1 and 20240401, each with an optional time after a blank.
// Anything else gives an invalid date, and so does a day that does not exist, such as 2024/2/30,
// because QDate itself refuses it.
QDate parseDate(QString text) {
    text = text.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0)
        text.truncate(blank); // a time after the date
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})[/.\\-](\\d{1,2})[/.\\-](\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = separated.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Whole yen: digits with an optional sign, thousands separators and a leading yen sign.
bool parseAmount(QString text, double *value) {
    // "¥1,200" loses the comma and then the yen sign and gives 1200. "1200.5" and an empty text
    // fail and leave *value untouched. A negative number passes here, so that the caller can
    // report it as out of range and not as no number.
    text = text.trimmed();
    text.remove(QLatin1Char(','));
    if (text.startsWith(QChar(0xA5)) || text.startsWith(QChar(0xFFE5)) ||
        text.startsWith(QLatin1Char('\\')))
        text.remove(0, 1);
    // Twelve digits at most, which a double holds exactly.
    static const QRegularExpression whole(QStringLiteral("^-?\\d{1,12}$"));
    if (!whole.match(text).hasMatch())
        return false;
    *value = text.toDouble();
    return true;
}

// Identity of a ride when file and database are compared. The separator keeps neighbouring parts
// apart: driver "1" with vehicle "23" must not equal driver "12" with vehicle "3". Texts are
// trimmed and amounts rounded to whole numbers so that both sides give the same key. Radio, places
// and remark do not count.
QString rideKey(const QDate &date, const QString &driver, const QString &vehicle,
                const QString &customer, const QString &ticket, double fare, double toll) {
    return date.toString(Qt::ISODate) + QLatin1Char('\x1F') + driver.trimmed() +
           QLatin1Char('\x1F') + vehicle.trimmed() + QLatin1Char('\x1F') + customer.trimmed() +
           QLatin1Char('\x1F') + ticket.trimmed() + QLatin1Char('\x1F') +
           QString::number(qint64(std::llround(fare))) + QLatin1Char('\x1F') +
           QString::number(qint64(std::llround(toll)));
}

QString rideKey(const Ride &r) {
    return rideKey(r.date, r.driver, r.vehicle, r.customer, r.ticket, r.fare, r.toll);
}

// Live codes of a master, asked for in parts (Firebird takes at most 1,500 values in IN).
QSet<QString> liveCodes(TMasterRec &master, const QSet<QString> &codes) {
    // The parts hold 500 codes: 1,200 codes make three calls of 500, 500 and 200, and an empty set
    // makes none. The names are not needed, and the returned codes are trimmed to compare equal to
    // the trimmed values from the file.
    QSet<QString> found;
    const QStringList all(codes.begin(), codes.end());
    for (qsizetype from = 0; from < all.size(); from += 500) {
        const QHash<QString, QString> names = master.Code2Names(all.mid(from, 500));
        for (auto it = names.begin(); it != names.end(); ++it)
            found.insert(it.key().trimmed());
    }
    return found;
}

QString ymd(const QDate &date) {
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

QString FieldKey(Field field) {
    return QLatin1String(info(field).key);
}

QString DefaultHeading(Field field) {
    return QString::fromUtf16(info(field).heading);
}

QString FieldCaption(Field field) {
    return QString::fromUtf16(info(field).caption);
}

// Looks for each field under its default heading.
Profile DefaultProfile() {
    Profile p;
    p.name = kStandard;
    for (int i = 0; i < kFieldCount; ++i)
        p.columns.insert(fieldAt(i), DefaultHeading(fieldAt(i)));
    return p;
}

// Starts from the default profile, so a blank name, or the standard name without a section of its
// own, yields the defaults. Another name without a section throws, since silently using default
// headings could read the wrong columns. A field without a key in the section keeps its default
// heading.
Profile LoadProfile(const IniFile &ini, const QString &name) {
    Profile p = DefaultProfile();
    if (name.trimmed().isEmpty())
        return p;
    const QString section = kSectionPrefix + name.trimmed();
    if (!ini.SectionExists(section)) {
        if (name.trimmed() == kStandard)
            return p;
        throw VornexError(
            QStringLiteral("取込プロファイル「%1」が設定ファイルにありません").arg(name));
    }
    p.name = name.trimmed();
    for (int i = 0; i < kFieldCount; ++i) {
        const Field f = fieldAt(i);
        p.columns[f] = ini.ReadString(section, FieldKey(f), DefaultHeading(f)).trimmed();
    }
    return p;
}

// Writes a key for each field, even an empty one: were it left out, LoadProfile would put the
// default heading in its place and a column switched off would come back.
void SaveProfile(IniFile &ini, const Profile &profile) {
    const QString section = kSectionPrefix + profile.name.trimmed();
    for (int i = 0; i < kFieldCount; ++i)
        ini.WriteString(section, FieldKey(fieldAt(i)), profile.columns.value(fieldAt(i)));
}

// Derives the names from the section names, so "RideImport.ABC" gives "ABC". The standard profile
// is listed whether or not it has a section, and a section of its own does not add it twice.
QStringList ProfileNames(const IniFile &ini) {
    QStringList names{kStandard};
    for (const QString &section : ini.ReadSections())
        if (section.startsWith(kSectionPrefix, Qt::CaseInsensitive)) {
            const QString name = section.mid(kSectionPrefix.size()).trimmed();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    return names;
}

// Reads the text character by character with two states, inside and outside quotes. The line a,"b
// ""x"", c" gives the two fields a and b "x", c. The first record that is not blank becomes the
// header. `rows` and `lines` stay parallel: lines[i] is the file line on which rows[i] starts,
// which differs from its index once there are blank lines or quoted line breaks.
CsvTable ReadCsv(const QByteArray &content) {
    CsvTable table;
    const QString text = decode(content, &table.encoding);
    QList<QStringList> records;
    QList<int> starts;
    QStringList record;
    QString field;
    bool quoted = false;
    // Tells an untouched field from one that has begun, which `field` alone cannot: after an
    // opening quote the field is still empty. A quote opens quoting only at the very start of a
    // field; in 12"3 it is an ordinary character.
    bool fieldStarted = false;
    int line = 1;
    int recordLine = 1;
    int quoteLine = 0;
    // Uses recordLine as the start of the record just ended, so callers move recordLine on only
    // after this call. A line of commas alone has several fields and is kept as a row.
    const auto endRecord = [&] {
        record << field;
        field.clear();
        fieldStarted = false;
        // A blank line is no row.
        if (!(record.size() == 1 && record.first().trimmed().isEmpty())) {
            records << record;
            starts << recordLine;
        }
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote character; the second is skipped so that it
                // does not close the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes belong to the field but still count as file lines, so
                // that later records report the right line. CR is dropped, which turns CR LF into
                // LF.
                if (c == QLatin1Char('\n'))
                    ++line;
                if (c != QLatin1Char('\r'))
                    field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r')) {
            // CR LF or a lone CR end the line.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            recordLine = ++line;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            recordLine = ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Reports where the quote was opened, because by now `line` has run on to the end of the file.
    if (quoted)
        throw VornexError(
            QStringLiteral("%1行目: 引用符「\"」が閉じられていません").arg(quoteLine));
    // Flushes a last line without a line break. For a text ending in "a," the record already holds
    // "a", and the empty last field is added; after a final line break both are empty and nothing
    // is added.
    if (!field.isEmpty() || !record.isEmpty())
        endRecord();
    if (records.isEmpty())
        return table;
    table.header = records.takeFirst();
    for (QString &h : table.header)
        h = h.trimmed();
    // The header's line number goes together with the header, or each row would report the line of
    // the row before it.
    starts.removeFirst();
    table.rows = records;
    table.lines = starts;
    return table;
}

int CheckResult::newRides() const {
    int n = 0;
    for (const PlannedReport &r : reports)
        n += int(r.rides.size());
    return n;
}

// Tests each character on its own by converting it to Shift-JIS. ASCII passes without conversion,
// and a surrogate is refused at once, as half of a pair cannot be converted alone.
bool StorableText(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate())
            return false;
        if (c.unicode() < 0x80)
            continue;
        bool lossy = false;
        const QByteArray b = toSjis(QString(c), &lossy);
        if (lossy || b.isEmpty())
            return false;
        if (b.size() == 1)
            continue; // half-width katakana
        // Two rows of the character set share a lead byte, so 0x88 has to be split by the trail
        // byte: below 0x9F is row 15, from 0x9F on row 16. Thus 亜 (88 9F) passes, while ① (87 40)
        // is refused.
        const auto lead = static_cast<unsigned char>(b.at(0));
        const auto trail = static_cast<unsigned char>(b.at(1));
        // Rows 9 to 15 of JIS X 0208 are empty (code page 932 puts its circled numbers and
        // other NEC characters there), and nothing of it lies beyond row 84 (IBM extensions).
        if ((lead >= 0x85 && lead <= 0x87) || (lead == 0x88 && trail < 0x9F) || lead >= 0xEB)
            return false;
    }
    return true;
}

// Changes nothing in the records and gathers as many problems as it can in one pass, so that a
// file can be corrected in one go. The order is columns, values of each row, driver and customer
// masters, rides already stored, grouping into reports; each later step works on what the earlier
// ones let through.
CheckResult CheckRides(const QByteArray &content, const Profile &profile, const QDate &today) {
    CheckResult result;
    const CsvTable csv = ReadCsv(content);
    result.encoding = csv.encoding;
    result.rowCount = int(csv.rows.size());

    // Where each field is: a column number, else the heading.
    int column[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) {
        // -1 means the file has no such column. For optional fields the value is then empty in
        // each row; for required ones the check below stops.
        column[i] = -1;
        const QString where = profile.columns.value(fieldAt(i)).trimmed();
        if (where.isEmpty())
            continue;
        // A number counts columns from 1, so "3" is index 2, and one outside the header leaves the
        // field without a column. A heading that is itself a number can therefore be chosen only
        // by its position. Among equal headings the first one wins.
        bool number = false;
        const int n = where.toInt(&number);
        if (number) {
            if (n >= 1 && n <= csv.header.size())
                column[i] = n - 1;
        } else {
            for (qsizetype c = 0; c < csv.header.size(); ++c)
                if (csv.header.at(c).compare(where, Qt::CaseInsensitive) == 0) {
                    column[i] = int(c);
                    break;
                }
        }
    }
    const auto missing = [&](Field f) {
        result.problems << Problem{
            1, QStringLiteral("列「%1」(%2)がファイルにありません（プロファイル「%3」）")
                   .arg(profile.columns.value(f).isEmpty() ? DefaultHeading(f)
                                                           : profile.columns.value(f),
                        FieldCaption(f), profile.name)};
    };
    for (Field f : {Field::Date, Field::Driver, Field::Customer, Field::Fare})
        if (column[int(f)] < 0)
            missing(f);
    // Radio or vehicle number is enough, since each can be derived from the other through the
    // radio master; only when both columns are absent is one problem reported, under the radio
    // number.
    if (column[int(Field::Radio)] < 0 && column[int(Field::Vehicle)] < 0)
        missing(Field::Radio);
    // Without these columns no row can be judged, so every row counts as faulty and the masters
    // are not read.
    if (!result.problems.isEmpty()) {
        result.faultyLines = csv.lines;
        return result;
    }

    // The carry-over limit and the masters.
    const EntryDateRule dates(today, EditPeriodMonths());
    // Both directions of the radio master. A vehicle with several radio numbers keeps the first
    // one the query returns, so the order of that query decides which radio a ride given by
    // vehicle number gets.
    QHash<QString, QString> vehicleOfRadio;
    QHash<QString, QString> radioOfVehicle;
    {
        const DataSet vehicles = query::RideImportVehicles();
        for (int r = 0; r < vehicles.rowCount(); ++r) {
            const QString radio = vehicles.value(r, 0).toString().trimmed();
            const QString vehicle = vehicles.value(r, 1).toString().trimmed();
            vehicleOfRadio.insert(radio, vehicle);
            if (!vehicle.isEmpty() && !radioOfVehicle.contains(vehicle))
                radioOfVehicle.insert(vehicle, radio);
        }
    }

    // `parsed` and `rowProblems` run parallel, one entry for each row, faulty or not, because the
    // master check after the loop may add further problems to the same row.
    QList<Ride> parsed;
    QList<QList<QString>> rowProblems;
    QSet<QString> drivers, customers;
    for (qsizetype r = 0; r < csv.rows.size(); ++r) {
        const QStringList &row = csv.rows.at(r);
        QStringList problems;
        if (row.size() != csv.header.size())
            problems << QStringLiteral("列の数が見出しと合いません（%1列、見出しは%2列）")
                            .arg(row.size())
                            .arg(csv.header.size());
        // A row shorter than the header leaves its last values empty and does not read past the
        // end; the differing column count is already noted as a problem.
        QString value[kFieldCount];
        for (int i = 0; i < kFieldCount; ++i)
            if (column[i] >= 0 && column[i] < row.size())
                value[i] = row.at(column[i]).trimmed();
        Ride ride;
        ride.line = csv.lines.at(r);
        const auto text = [&](Field f) { return value[int(f)]; };

        // Returns false after noting an empty value, so that the caller does not add "not a date"
        // or "not a number" for the same gap.
        const auto required = [&](Field f) {
            if (column[int(f)] >= 0 && text(f).isEmpty()) {
                problems << QStringLiteral("%1が空です").arg(FieldCaption(f));
                return false;
            }
            return true;
        };
        if (required(Field::Date)) {
            ride.date = parseDate(text(Field::Date));
            if (!ride.date.isValid())
                problems << QStringLiteral("日付「%1」は日付ではありません").arg(text(Field::Date));
            else if (const QString refusal = dates.Refusal(ride.date); !refusal.isEmpty())
                problems << refusal;
        }
        required(Field::Driver);
        required(Field::Customer);
        if (required(Field::Fare)) {
            if (!parseAmount(text(Field::Fare), &ride.fare))
                problems << QStringLiteral("料金「%1」は数値ではありません").arg(text(Field::Fare));
            else if (ride.fare <= 0 || ride.fare > kMaxAmount)
                problems << QStringLiteral("料金%1円は範囲外です（1～%2円）")
                                .arg(text(Field::Fare))
                                .arg(qint64(kMaxAmount));
        }
        // An empty toll is allowed and skips the check; zero is a valid toll, but not a valid
        // fare.
        if (!text(Field::Toll).isEmpty()) {
            if (!parseAmount(text(Field::Toll), &ride.toll))
                problems
                    << QStringLiteral("高速料金「%1」は数値ではありません").arg(text(Field::Toll));
            else if (ride.toll < 0 || ride.toll > kMaxAmount)
                problems << QStringLiteral("高速料金%1円は範囲外です（0～%2円）")
                                .arg(text(Field::Toll))
                                .arg(qint64(kMaxAmount));
        }
        for (Field f :
             {Field::Driver, Field::Radio, Field::Vehicle, Field::Customer, Field::FromCode,
              Field::FromName, Field::ToCode, Field::ToName, Field::Ticket, Field::Remark}) {
            // text() returns a copy; binding it to a const reference keeps it alive to the end of
            // the loop body.
            const QString &t = text(f);
            if (t.isEmpty())
                continue;
            // Storability comes first, as the byte length means little for characters that cannot
            // be converted. Width is counted in Shift-JIS bytes and not in characters: five kanji
            // need 10 bytes.
            if (!StorableText(t))
                problems << QStringLiteral("%1「%2」にデータベースに保存できない文字があります")
                                .arg(FieldCaption(f), t);
            else if (toSjis(t).size() > widthOf(f))
                problems << QStringLiteral("%1「%2」が長すぎます（%3バイトまで）")
                                .arg(FieldCaption(f), t)
                                .arg(widthOf(f));
        }
        ride.driver = text(Field::Driver);
        ride.customer = text(Field::Customer);
        ride.radio = text(Field::Radio);
        ride.vehicle = text(Field::Vehicle);
        ride.fromCode = text(Field::FromCode);
        ride.fromName = text(Field::FromName);
        ride.toCode = text(Field::ToCode);
        ride.toName = text(Field::ToName);
        ride.ticket = text(Field::Ticket);
        ride.remark = text(Field::Remark);

        // The vehicle: by radio number, by vehicle number, or both belonging together.
        if (ride.radio.isEmpty() && ride.vehicle.isEmpty()) {
            problems << QStringLiteral("無線番号も車両番号もありません");
        } else if (!ride.radio.isEmpty()) {
            // The radio number leads: a vehicle number given with it must agree with the master,
            // and a missing one is filled in. If the master has no vehicle for the radio, the
            // vehicle stays empty.
            const auto it = vehicleOfRadio.constFind(ride.radio);
            if (it == vehicleOfRadio.constEnd())
                problems
                    << QStringLiteral("無線番号「%1」は無線マスタにありません").arg(ride.radio);
            else if (!ride.vehicle.isEmpty() && it.value() != ride.vehicle)
                problems << QStringLiteral("車両番号「%1」は無線番号「%2」の車両（%3）と違います")
                                .arg(ride.vehicle, ride.radio, it.value());
            else
                ride.vehicle = it.value();
        } else {
            const auto it = radioOfVehicle.constFind(ride.vehicle);
            if (it == radioOfVehicle.constEnd())
                problems
                    << QStringLiteral("車両番号「%1」は無線マスタにありません").arg(ride.vehicle);
            else
                ride.radio = it.value();
        }
        // Codes are collected from faulty rows too, so that an unknown driver is reported together
        // with the row's other problems.
        if (!ride.driver.isEmpty())
            drivers.insert(ride.driver);
        if (!ride.customer.isEmpty())
            customers.insert(ride.customer);
        parsed << ride;
        rowProblems << problems;
    }

    // Driver and customer in their masters, each asked once.
    TUntensyaRec driverMaster;
    TTokuisakiRec customerMaster;
    const QSet<QString> liveDrivers = liveCodes(driverMaster, drivers);
    const QSet<QString> liveCustomers = liveCodes(customerMaster, customers);
    QList<Ride> valid;
    for (qsizetype r = 0; r < parsed.size(); ++r) {
        const Ride &ride = parsed.at(r);
        QStringList &problems = rowProblems[r];
        if (!ride.driver.isEmpty() && !liveDrivers.contains(ride.driver))
            problems
                << QStringLiteral("運転者コード「%1」は運転者マスタにありません").arg(ride.driver);
        if (!ride.customer.isEmpty() && !liveCustomers.contains(ride.customer))
            problems << QStringLiteral("得意先コード「%1」は得意先マスタにありません")
                            .arg(ride.customer);
        if (problems.isEmpty()) {
            valid << ride;
            continue;
        }
        // A row adds its line once but may add several problems, which is why Summary shows both
        // counts.
        result.faultyLines << ride.line;
        for (const QString &p : std::as_const(problems))
            result.problems << Problem{ride.line, p};
    }
    // The date range below starts from valid.first(), which needs at least one ride.
    if (valid.isEmpty())
        return result;

    // The rides already in the database, counted as many.
    QDate from = valid.first().date, to = from;
    for (const Ride &r : std::as_const(valid)) {
        from = std::min(from, r.date);
        to = std::max(to, r.date);
    }
    // A count for each key and not a mere set, because equal rides can be genuine. If the database
    // holds a key twice and the file has it three times, the first two are taken as already
    // imported and the third is planned.
    QHash<QString, int> stored;
    {
        // The columns must come in the order rideKey takes its parameters: date, driver, vehicle,
        // customer, ticket, fare, toll.
        const DataSet keys = query::ImportedRideKeys(from, to);
        for (int r = 0; r < keys.rowCount(); ++r)
            ++stored[rideKey(keys.value(r, 0).toDate(), keys.value(r, 1).toString(),
                             keys.value(r, 2).toString(), keys.value(r, 3).toString(),
                             keys.value(r, 4).toString(), keys.value(r, 5).toDouble(),
                             keys.value(r, 6).toDouble())];
    }

    // Grouped by date, driver, radio and vehicle in file order; kMaxLines lines a report.
    QHash<QString, int> openReport;
    for (const Ride &ride : std::as_const(valid)) {
        auto s = stored.find(rideKey(ride));
        if (s != stored.end() && s.value() > 0) {
            --s.value();
            ++result.alreadyImported;
            continue;
        }
        const QString group = ride.date.toString(Qt::ISODate) + QLatin1Char('\x1F') + ride.driver +
                              QLatin1Char('\x1F') + ride.radio + QLatin1Char('\x1F') + ride.vehicle;
        auto open = openReport.find(group);
        // A full report is replaced in openReport by a new one, so a group of kMaxLines + 1 rides
        // gives two reports, the second with one line. ImportRides relies on this limit for its
        // pool of line records.
        if (open == openReport.end() || result.reports.at(open.value()).rides.size() >= kMaxLines) {
            PlannedReport report;
            report.date = ride.date;
            report.driver = ride.driver;
            report.radio = ride.radio;
            report.vehicle = ride.vehicle;
            result.reports << report;
            openReport.insert(group, int(result.reports.size() - 1));
            open = openReport.find(group);
        }
        result.reports[open.value()].rides << ride;
    }
    return result;
}

// Writes the planned reports, all under one commit. The plan contains only rides without problems,
// so leaving out the faulty rows takes no more than the caller's consent.
ImportResult ImportRides(const CheckResult &check, bool leaveOutFaulty) {
    if (!check.ok() && !leaveOutFaulty)
        throw VornexError(QStringLiteral("取込データに誤りが%1件あります。誤りのある行を除くか、"
                                         "ファイルを直してください")
                              .arg(check.problems.size()));
    if (!DM)
        throw std::logic_error("ImportRides: no data module installed");
    ImportResult result;
    result.alreadyImported = check.alreadyImported;
    result.leftOut = int(check.faultyLines.size());
    // Nothing new to write: no numbers are drawn and no transaction is started, but the counts
    // above are still returned for the summary.
    if (check.reports.isEmpty())
        return result;

    const QString note = QStringLiteral("乗車データ取込で登録");
    TNippouHederRec h(QStringLiteral("T10"));
    TKinmuDataRec k(QStringLiteral("T30"));
    TTokuisakiRec customers(QStringLiteral("M10"));
    // Spares asking for the billing date again for each ride of the same customer on the same day,
    // across reports.
    QHash<QString, QDate> closing; // customer + date -> billing date
    // One record for each possible line, reused from report to report. WriteLines gets all lines
    // of a report together, so each needs its own object; the pool owns them and the list below
    // only points to them.
    std::vector<std::unique_ptr<TNippouDetailRec>> pool;
    for (int i = 0; i < kMaxLines; ++i)
        pool.push_back(std::make_unique<TNippouDetailRec>(QStringLiteral("T11")));

    // Declared outside the try block so that the catch can say which report, and if known which
    // file line, was being written.
    const PlannedReport *current = nullptr;
    int currentLine = 0;
    try {
        db::TransactionGuard guard(DM->FDTransaction1);
        // Every report's number in one draw: one autonomous commit, which the disk must write,
        // instead of one per report.
        double nextNumber = h.DrawNumbers(QStringLiteral("07"), int(check.reports.size()));
        // 0 means that no numbers were drawn. Otherwise this is the first of a consecutive run:
        // three reports starting at 120 get 120, 121 and 122. As the draw is committed on its own,
        // a later failure leaves these numbers unused.
        if (nextNumber == 0)
            throw VornexError(QStringLiteral("日報番号を採番できませんでした"));
        for (const PlannedReport &report : check.reports) {
            current = &report;
            currentLine = 0;
            // Tolls are part of the total and also stored separately. Rides of 1,200 with toll 300
            // and of 800 without give fares 2,000 and tolls 300, so MISYUU and GOUKEI become 2,300
            // and KOUSOKU 300.
            double fares = 0, tolls = 0;
            for (const Ride &r : report.rides) {
                fares += r.fare;
                tolls += r.toll;
            }
            h.RecRead(0, 0);
            h.setCODES(nextNumber++);
            h.setDATES(report.date);
            h.setMUSENS(report.radio);
            h.setSYARYOUS(report.vehicle);
            h.setUNNTENNS(report.driver);
            h.setMISYUU(fares + tolls);
            h.setGOUKEI(fares + tolls);
            h.setZEI(0);
            h.setKOUSOKU(tolls);
            h.setSYSINFO(note);
            h.EnsureWritten(h.RecWrite());

            // The day's work record keeps what the work schedule holds for it.
            k.RecRead(report.driver, report.date, 0);
            k.setSYSINFO(note);
            k.EnsureWritten(k.RecWrite());

            QList<TNippouDetailRec *> lines;
            for (const Ride &r : report.rides) {
                // The number of lines gathered so far serves both as the index into the pool and,
                // plus one, as the line number, so lines count from 1 in file order.
                TNippouDetailRec &d = *pool.at(lines.size());
                d.RecRead(0, 0, 0);
                d.setCODES(h.CODES());
                d.setNOS(double(lines.size() + 1));
                d.setM10_CODE(r.customer);
                d.setAMOUNT(r.fare);
                d.setM40_FCD(r.fromCode);
                d.setM40_FNAME(r.fromName);
                d.setM40_TCD(r.toCode);
                d.setM40_TNAME(r.toName);
                const QString key = r.customer + QLatin1Char('\x1F') + r.date.toString(Qt::ISODate);
                auto c = closing.constFind(key);
                if (c == closing.constEnd())
                    c = closing.insert(key, customers.GetSeikyubi(r.customer, r.date));
                d.setSDATE(c.value());
                d.setTIKETTO(r.ticket);
                d.setKOUSOKU(r.toll);
                d.setBIKOU(r.remark);
                d.setSYSEIF(1);
                d.setSYSINFO(note);
                lines << &d;
            }
            // A result of 0 or more is the index of the line that failed; it fits `lines` and
            // report.rides alike, since both have the same order. The file line is noted before
            // EnsureWritten, so that the catch can include it in the message.
            const int failed = TNippouDetailRec::WriteLines(lines);
            if (failed >= 0) {
                currentLine = report.rides.at(failed).line;
                lines.at(failed)->EnsureWritten(false);
            }
            result.reportNumbers << h.CODES();
            result.lines += int(report.rides.size());
        }
        // Comes after the last report, so an exception on the way skips the commit for the whole
        // import and not just for one report.
        guard.commit();
    } catch (const std::exception &error) {
        // Stays empty when the failure came before the first report, for example while drawing the
        // numbers.
        QString where;
        if (current)
            where =
                QStringLiteral("（%1 運転者%2%3）")
                    .arg(ymd(current->date), current->driver,
                         currentLine > 0 ? QStringLiteral(" %1行目").arg(currentLine) : QString());
        throw VornexError(QStringLiteral("乗車データの取込に失敗しました") + where +
                          QStringLiteral("\n") + ClerkMessage(error));
    }
    return result;
}

// For 10 rows with 7 new rides in 2 reports the text begins 10件中、取込7件（日報2枚）; the parts for rides
// already imported and for problems are added only when there are some.
QString Summary(const CheckResult &check) {
    QString s = QStringLiteral("%1件中、取込%2件（日報%3枚）")
                    .arg(check.rowCount)
                    .arg(check.newRides())
                    .arg(check.reports.size());
    if (check.alreadyImported > 0)
        s += QStringLiteral("、取込済み%1件").arg(check.alreadyImported);
    if (!check.problems.isEmpty())
        s += QStringLiteral("、誤り%1件（%2行）")
                 .arg(check.problems.size())
                 .arg(check.faultyLines.size());
    return s;
}

// Reports rides already imported and rows left out even when nothing was written, so that the
// clerk sees why.
QString Summary(const ImportResult &result) {
    QString s;
    if (result.lines == 0)
        s = QStringLiteral("取り込む乗車データはありません");
    else
        s = QStringLiteral("日報%1枚、明細%2件を取り込みました")
                .arg(result.reportNumbers.size())
                .arg(result.lines);
    if (result.alreadyImported > 0)
        s += QStringLiteral("（取込済みの%1件は重複して取り込んでいません）")
                 .arg(result.alreadyImported);
    if (result.leftOut > 0)
        s += QStringLiteral("（誤りのある%1行を除きました）").arg(result.leftOut);
    return s;
}

} // namespace vornex::rides
