/*
 * Turns the national postcode data into a compact binary table and answers address look-ups from
 * it. ParseJpostalFile and ParseKenAll both yield PostcodeEntry rows whose towns have gone through
 * TownForAddress; WritePostcodeTable sorts them, folds the rows of one postcode into one record
 * and replaces the file. LocalPostcodeTable maps that file at first use, checks its header and
 * whole index once, then searches the mapped bytes directly. Writer and reader must keep to the
 * same layout, because find() relies on the order and offsets that open() has checked.
 */
#include "ZipNoKensaku.h"

#include "Sjis.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vornex {

// The table file (all numbers little-endian):
//   "VXPOST01", u32 count, u32 size of the texts,
//   count x (u32 postcode, u32 offset of its record in the texts), ascending by postcode,
//   the texts: one record per postcode, UTF-8, "prefcode\ta1\ta2\ta3\tk1\tk2\tk3\n".
namespace {

constexpr char kMagic[8] = {'V', 'X', 'P', 'O', 'S', 'T', '0', '1'};
// The eight magic bytes and two u32 numbers; the index starts right behind them.
constexpr qint64 kHeaderBytes = 16;
constexpr int kRecordFields = 7;

quint32 readU32(const uchar *at) {
    return qFromLittleEndian<quint32>(at);
}

void appendU32(QByteArray &bytes, quint32 value) {
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// Never returns, so open() can call it in the middle of its checks and store nothing of a bad
// file.
[[noreturn]] void damaged(const QString &path) {
    throw PostcodeTableError(QStringLiteral("郵便番号データが壊れています。\n") +
                             QDir::toNativeSeparators(path));
}

// Where the first parenthesis `open` that `text` leaves unclosed stands; -1 when all close.
qsizetype unclosedAt(const QString &text, QChar open, QChar close) {
    // In "a（b（c）" the depth runs 1, 2, 1 and the answer is 1, the outer parenthesis. A closing one
    // at depth 0 is ignored, and first is set anew whenever the depth leaves 0.
    int depth = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == open) {
            if (depth++ == 0)
                first = i;
        } else if (text[i] == close && depth > 0) {
            --depth;
        }
    }
    return depth > 0 ? first : -1;
}

// Town names use the full-width pair and the readings the half-width one, so both are tried.
bool unbalanced(const QString &text) {
    return unclosedAt(text, u'（', u'）') >= 0 || unclosedAt(text, u'(', u')') >= 0;
}

// The fields of one line of a quoted comma-separated file.
QStringList csvFields(const QString &line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character; the second is
            // skipped so that it does not end the field.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; an empty line therefore gives one
    // empty field.
    fields << field;
    return fields;
}

// Accepts ASCII digits only, not full-width ones. Callers convert the text without a further
// check, as seven digits always fit an int.
bool sevenDigits(const QString &text) {
    if (text.size() != 7)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// --- Town names --------------------------------------------------------------------------------

QString TownForAddress(const QString &town) {
    // The dot before 一円 demands a character in front of it, so a town whose whole name is 一円 is
    // kept.
    static const QRegularExpression wholeArea(QStringLiteral(
        "以下に掲載がない場合|ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ|の次に.*がくる場合$|ｶﾞｸﾙﾊﾞｱｲ$|.一円$|.ｲﾁｴﾝ$"));
    static const QRegularExpression note(QStringLiteral("（[^（）]*）|\\([^()]*\\)"));
    // Anchored at both ends: "（１階）" stays, while a note that merely mentions a floor goes.
    static const QRegularExpression floor(QStringLiteral("^(（[０-９]+階）|\\([0-9]+ｶｲ\\))$"));
    QString result = town.trimmed();
    if (wholeArea.match(result).hasMatch())
        return QString();
    // Notes in parentheses, innermost first; a floor of a building stays.
    QString kept;
    // End of the last note handled; the text between it and the next note is copied as it stands.
    qsizetype from = 0;
    for (auto it = note.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        kept += result.mid(from, m.capturedStart() - from);
        if (floor.match(m.captured()).hasMatch())
            kept += m.captured();
        from = m.capturedEnd();
    }
    kept += result.mid(from);
    // An opening parenthesis never closed (a town cut off in the data): the note is dropped.
    for (const auto &[open, close] : {std::pair{u'（', u'）'}, std::pair{u'(', u')'}}) {
        const qsizetype at = unclosedAt(kept, open, close);
        if (at >= 0)
            kept.truncate(at);
    }
    return kept.trimmed();
}

QString PrefectureCode(const QString &prefecture) {
    // The position gives the code, so the order must not change: 東京都 is at index 12 and answers
    // "13", 北海道 at 0 answers "01".
    static const QStringList names = {
        "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
        "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
        "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
        "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
        "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
        "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
    const qsizetype index = names.indexOf(prefecture.trimmed());
    return index < 0 ? QString() : QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// --- Reading the national data -------------------------------------------------------------------

QList<PostcodeEntry> ParseJpostalFile(const QByteArray &text) {
    // The JSON array sits between the outermost parentheses of the callback call. The last closing
    // one is taken because the texts themselves may hold parentheses.
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close <= open)
        throw PostcodeTableError(QStringLiteral("郵便番号データの形式が違います。"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(open + 1, close - open - 1), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw PostcodeTableError(QStringLiteral("郵便番号データの形式が違います。"));
    QList<PostcodeEntry> entries;
    for (const QJsonValue &row : doc.array()) {
        // A row that is no array becomes an empty one and is skipped by the size test; one odd row
        // does not fail the file, unlike in ParseKenAll.
        const QJsonArray f = row.toArray();
        if (f.size() < 9)
            continue;
        // "_1000001" becomes 1000001. As a number the postcode loses its leading zeros, which
        // find() matches by converting its digits the same way.
        const QString code = f[0].toString().remove(u'_');
        if (!sevenDigits(code))
            continue;
        PostcodeEntry e;
        e.postcode = code.toInt();
        e.address1 = f[1].toString();
        e.prefcode = PrefectureCode(e.address1);
        e.address2 = f[2].toString();
        // A business postcode carries its street number beside the town.
        e.address3 = TownForAddress(f[3].toString()) + TownForAddress(f[4].toString());
        // Element 5, the company name, is not taken over.
        e.kana1 = f[6].toString();
        e.kana2 = f[7].toString();
        e.kana3 = TownForAddress(f[8].toString());
        entries << e;
    }
    return entries;
}

QList<PostcodeEntry> ReadJpostalFolder(const QString &folder) {
    const QDir dir(folder);
    // Sorting by name fixes the order of the entries, which decides whose readings
    // WritePostcodeTable keeps for a shared postcode.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw PostcodeTableError(QStringLiteral("郵便番号データが見つかりません。\n") +
                                 QDir::toNativeSeparators(folder));
    QList<PostcodeEntry> entries;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw PostcodeTableError(QStringLiteral("郵便番号データを読めません。\n") +
                                     QDir::toNativeSeparators(file.fileName()));
        entries << ParseJpostalFile(file.readAll());
    }
    return entries;
}

// Holds one entry back until the next line shows whether its town goes on, then lets flush clean
// and store it.
QList<PostcodeEntry> ParseKenAll(const QByteArray &sjis) {
    const QStringList lines = fromSjis(sjis).split(u'\n');
    QList<PostcodeEntry> entries;
    // The entry being read and its town and reading as given, before their notes are left out.
    PostcodeEntry pending;
    QString town;
    QString townKana;
    bool havePending = false;
    // Notes are cut only here, on the joined town; cut line by line, a note split over two lines
    // would lose its closing half. Does nothing when no entry is held.
    auto flush = [&] {
        if (!havePending)
            return;
        pending.address3 = TownForAddress(town);
        pending.kana3 = TownForAddress(townKana);
        entries << pending;
        havePending = false;
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = csvFields(line);
        // Column 0 needs two characters because the prefecture code is cut from it, and column 8,
        // the town, is the last one read.
        if (f.size() < 9 || !sevenDigits(f[2].trimmed()) || f[0].trimmed().size() < 2)
            throw PostcodeTableError(
                QStringLiteral("郵便番号データの%1行目が読めません。").arg(n + 1));
        const int postcode = f[2].trimmed().toInt();
        // The rest of a town whose parenthesis is still open.
        if (havePending && pending.postcode == postcode && unbalanced(town)) {
            // Added raw, so that the test for an open parenthesis also works on the next line.
            town += f[8];
            // The reading grows only while its own parenthesis is open, and a line that just
            // repeats it adds nothing.
            if (unbalanced(townKana) && f[5] != townKana)
                townKana += f[5];
            continue;
        }
        // The held entry must be stored before pending is overwritten.
        flush();
        pending = PostcodeEntry{};
        pending.postcode = postcode;
        pending.prefcode = f[0].trimmed().left(2);
        pending.kana1 = f[3];
        pending.kana2 = f[4];
        pending.address1 = f[6];
        pending.address2 = f[7];
        town = f[8];
        townKana = f[5];
        havePending = true;
    }
    // No further line pushes out the last entry.
    flush();
    return entries;
}

// --- Writing the table ---------------------------------------------------------------------------

int WritePostcodeTable(const QString &file, QList<PostcodeEntry> entries) {
    // Brings equal postcodes together for the grouping below and gives the ascending index that
    // find() searches. Being stable, it leaves the first entry read at the head of its group.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const PostcodeEntry &a, const PostcodeEntry &b) { return a.postcode < b.postcode; });
    QByteArray index;
    QByteArray texts;
    quint32 count = 0;
    for (qsizetype i = 0; i < entries.size();) {
        PostcodeEntry e = entries[i];
        qsizetype next = i + 1;
        // Where the entries of one postcode first differ, that part and the ones after it go.
        int agreed = 3;
        // Each entry is compared with the first of the group and the smallest agreement wins. Two
        // cities of one prefecture give 1, so only the prefecture and its reading remain. Readings
        // are not compared; those of the first entry are kept.
        for (; next < entries.size() && entries[next].postcode == e.postcode; ++next) {
            const PostcodeEntry &o = entries[next];
            const int same = o.address1 != e.address1   ? 0
                             : o.address2 != e.address2 ? 1
                             : o.address3 != e.address3 ? 2
                                                        : 3;
            agreed = std::min(agreed, same);
        }
        QString *parts[] = {&e.address1, &e.address2, &e.address3};
        QString *readings[] = {&e.kana1, &e.kana2, &e.kana3};
        for (int p = agreed; p < 3; ++p) {
            parts[p]->clear();
            readings[p]->clear();
        }
        if (agreed == 0)
            e.prefcode.clear();
        appendU32(index, quint32(e.postcode));
        // Taken before the record is appended, so it points at the record's first byte.
        appendU32(index, quint32(texts.size()));
        QStringList fields{e.prefcode, e.address1, e.address2, e.address3,
                           e.kana1,    e.kana2,    e.kana3};
        // A tab or line break inside a field would shift the fields or end the record early when
        // find() splits it.
        for (QString &f : fields)
            f.remove(u'\t').remove(u'\n').remove(u'\r');
        texts += fields.join(u'\t').toUtf8() + '\n';
        ++count;
        i = next;
    }
    QByteArray header(kMagic, sizeof kMagic);
    appendU32(header, count);
    appendU32(header, quint32(texts.size()));

    // QSaveFile writes to a temporary file and puts it in place at commit; on an earlier failure
    // the old table stays untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size() ||
        out.write(index) != index.size() || out.write(texts) != texts.size() || !out.commit())
        throw PostcodeTableError(QStringLiteral("郵便番号データを書き込めません。\n") +
                                 QDir::toNativeSeparators(file));
    return int(count);
}

// --- Looking up ----------------------------------------------------------------------------------

LocalPostcodeTable::LocalPostcodeTable(QString file) : path_(std::move(file)) {}

// The mapping behind data_ ends with the QFile held in file_.
LocalPostcodeTable::~LocalPostcodeTable() = default;

// The members are set only after every check has passed, so a failure leaves data_ null and the
// next call tries again.
void LocalPostcodeTable::open() {
    if (data_)
        return;
    auto file = std::make_unique<QFile>(path_);
    if (!file->exists())
        throw PostcodeTableError(QStringLiteral("郵便番号データがありません。\n") +
                                 QDir::toNativeSeparators(path_));
    if (!file->open(QIODevice::ReadOnly))
        throw PostcodeTableError(QStringLiteral("郵便番号データを読めません。\n") +
                                 QDir::toNativeSeparators(path_));
    const qint64 size = file->size();
    // A file shorter than the header is not mapped at all and counts as damaged, as does a failed
    // mapping.
    const uchar *data = size >= kHeaderBytes ? file->map(0, size) : nullptr;
    if (!data || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        damaged(path_);
    const quint32 count = readU32(data + 8);
    const quint32 textBytes = readU32(data + 12);
    // Added in 64 bits so that large counts cannot wrap. Two postcodes with 60 bytes of texts need
    // 16 + 16 + 60 = 92 bytes exactly. The final line break is what ends the search for a record's
    // end in find().
    if (size != kHeaderBytes + qint64(count) * 8 + textBytes ||
        (count > 0 && (textBytes == 0 || data[size - 1] != '\n')))
        damaged(path_);
    quint32 previous = 0;
    // Postcodes must rise strictly, so none appears twice, and each offset must lie within the
    // texts. The first entry has no predecessor to compare with, since 0 is a valid postcode.
    for (quint32 i = 0; i < count; ++i) {
        const uchar *entry = data + kHeaderBytes + qint64(i) * 8;
        const quint32 postcode = readU32(entry);
        if (postcode > 9999999 || (i > 0 && postcode <= previous) ||
            readU32(entry + 4) >= textBytes)
            damaged(path_);
        previous = postcode;
    }
    // The QFile has to outlive this call, because it owns the mapping data_ points into.
    file_ = std::move(file);
    data_ = data;
    size_ = size;
    count_ = count;
}

int LocalPostcodeTable::size() {
    open();
    return int(count_);
}

TPostNoAPI LocalPostcodeTable::find(const QString &postcode) {
    open();
    QString digits = postcode;
    // "〒100-0001" becomes "1000001"; anything that does not leave seven digits is answered as not
    // found.
    digits.remove(u'-').remove(u' ').remove(u'〒');
    if (!sevenDigits(digits))
        return {};
    const quint32 wanted = digits.toUInt();
    const uchar *index = data_ + kHeaderBytes;
    quint32 low = 0;
    quint32 high = count_;
    // Narrows to the first postcode not below wanted. With 10, 20, 30 and 20 wanted: mid 1 sets
    // high to 1, mid 0 sets low to 1, and the search stops at 1.
    while (low < high) {
        const quint32 mid = low + (high - low) / 2;
        if (readU32(index + qint64(mid) * 8) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    // The count is tested first; past the last entry the read would land in the texts.
    if (low == count_ || readU32(index + qint64(low) * 8) != wanted)
        return {};
    const qint64 textStart = kHeaderBytes + qint64(count_) * 8;
    const char *record =
        reinterpret_cast<const char *>(data_ + textStart) + readU32(index + qint64(low) * 8 + 4);
    // Never null, as open() made sure that the texts end in a line break.
    const char *end = static_cast<const char *>(
        std::memchr(record, '\n', size_t(reinterpret_cast<const char *>(data_) + size_ - record)));
    // Empty parts are kept by split, so a record with cleared address parts still has seven
    // fields.
    const QStringList f = QString::fromUtf8(record, end - record).split(u'\t');
    if (f.size() != kRecordFields)
        damaged(path_);
    // The record starts with the prefecture code, while TPostNoAPI has it after the readings. The
    // postcode goes back as cleaned digits, leading zeros included.
    return {f[1], f[2], f[3], f[4], f[5], f[6], f[0], digits};
}

} // namespace vornex
