#include "IniFile.h"

#include "Errors.h"
#include "Sjis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>
#include <optional>
#include <vector>

namespace vornex {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// The blanks the Windows profile functions trim: ASCII white space only, so that a full-width
// space (U+3000) stays part of a Japanese value as it does in a code-page file on Windows.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\v' || u == '\f';
}

QString trimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b).toString();
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

bool enclosedInQuotes(const QString &v) {
    return v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
}

struct Line {
    enum class Kind { Blank, Comment, Section, Key, Other };

    QByteArray raw; // the bytes of the line without its ending (UTF-8 files only)
    QByteArray eol; // "\r\n", "\n" or "" for a last line without ending
    QString text;
    Kind kind = Kind::Other;
    QString name;             // section or key name, trimmed
    qsizetype valueStart = 0; // Key: where the value begins in text (after '=' and blanks)
    // Index of the section line the line belongs to (-1 before any), as loaded: every change
    // inserts or removes lines only after its last look-up, just before saving.
    qsizetype owner = -1;
    bool changed = false; // text replaced or line new: written from text, not raw

    QString value() const {
        QString v = trimBlanks(QStringView(text).sliced(valueStart));
        return enclosedInQuotes(v) ? v.sliced(1, v.size() - 2) : v;
    }
};

void classify(Line &line) {
    const QString &t = line.text;
    qsizetype i = 0;
    while (i < t.size() && isBlank(t[i]))
        ++i;
    if (i == t.size()) {
        line.kind = Line::Kind::Blank;
    } else if (t[i] == u';' || t[i] == u'#') {
        line.kind = Line::Kind::Comment;
    } else if (t[i] == u'[') {
        const qsizetype close = t.indexOf(u']', i + 1);
        if (close < 0) {
            line.kind = Line::Kind::Other; // damaged header: neither a section nor a value
        } else {
            line.kind = Line::Kind::Section;
            line.name = trimBlanks(QStringView(t).sliced(i + 1, close - i - 1));
        }
    } else {
        const qsizetype eq = t.indexOf(u'=', i);
        line.name = eq < 0 ? QString() : trimBlanks(QStringView(t).sliced(i, eq - i));
        if (line.name.isEmpty()) {
            line.kind = Line::Kind::Other;
        } else {
            line.kind = Line::Kind::Key;
            qsizetype v = eq + 1;
            while (v < t.size() && isBlank(t[v]))
                ++v;
            line.valueStart = v;
        }
    }
}

enum class Access { Read, Write };

class Document {
public:
    Document(const QString &path, Access access) : path_(path) { load(access); }

    std::vector<Line> lines;

    bool inSection(const Line &line, const QString &section) const {
        return line.owner >= 0 && sameName(lines[line.owner].name, section);
    }

    std::optional<qsizetype> findKey(const QString &section, const QString &key) const {
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            const Line &l = lines[i];
            if (l.kind == Line::Kind::Key && sameName(l.name, key) && inSection(l, section))
                return i;
        }
        return std::nullopt;
    }

    // A line built by the program, ended with the file's line ending.
    Line makeLine(const QString &text) const {
        Line l;
        l.text = text;
        l.eol = eol_;
        l.changed = true;
        classify(l);
        return l;
    }

    void insert(qsizetype at, Line line) {
        // The line before may be the file's last one without an ending.
        if (at > 0 && lines[at - 1].eol.isEmpty())
            lines[at - 1].eol = eol_;
        lines.insert(lines.begin() + at, std::move(line));
    }

    // Removes the lines the predicate picks. The predicate may look at other lines (through
    // inSection): it sees them all unchanged, as every line is judged before any is removed.
    template <typename Pred> void removeIf(Pred pred) {
        std::vector<char> drop(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            drop[i] = pred(lines[i]);
        std::vector<Line> kept;
        kept.reserve(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            if (!drop[i])
                kept.push_back(std::move(lines[i]));
        lines = std::move(kept);
    }

    void save() const;

private:
    void load(Access access);
    [[noreturn]] void fail(const QString &reason) const;
    QString shownPath() const { return QDir::toNativeSeparators(path_); }

    QString path_;
    QByteArray original_;
    bool exists_ = false;
    bool bom_ = false;
    bool utf8_ = true;
    QByteArray eol_ = "\r\n";
};

void Document::fail(const QString &reason) const {
    throw VornexError(
        QStringLiteral("設定ファイル「%1」に書き込めませんでした。\n%2").arg(shownPath(), reason));
}

void Document::load(Access access) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        exists_ = QFileInfo::exists(path_);
        if (exists_ && access == Access::Write)
            fail(QStringLiteral("ファイルを読み込めません。"));
        return; // a missing (or, for reading, unreadable) file is an empty one
    }
    exists_ = true;
    // In pieces rather than one read of the limit, which would allocate the whole limit each
    // time.
    QByteArray bytes;
    while (bytes.size() <= IniFile::kMaxFileSize) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > IniFile::kMaxFileSize) {
        if (access == Access::Write)
            fail(QStringLiteral("ファイルが大きすぎます。"));
        // Read what fits, without the line the limit cuts through.
        bytes.truncate(IniFile::kMaxFileSize);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    } else if (file.error() != QFileDevice::NoError && access == Access::Write) {
        fail(QStringLiteral("ファイルを読み込めません。"));
    }
    original_ = bytes;

    bom_ = bytes.startsWith(kBom);
    const QByteArrayView body = QByteArrayView(bytes).sliced(bom_ ? kBom.size() : 0);
    // A marked file is UTF-8 whatever its damage; an unmarked one only when all of it decodes.
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    if (!bom_) {
        QStringDecoder probe(QStringConverter::Utf8, flags);
        (void)QString(probe.decode(body));
        utf8_ = !probe.hasError();
    }

    qsizetype pos = 0;
    qsizetype owner = -1;
    bool eolKnown = false;
    while (pos < body.size()) {
        qsizetype nl = body.indexOf('\n', pos);
        qsizetype end = nl < 0 ? body.size() : nl;
        Line l;
        if (nl >= 0) {
            const bool crlf = end > pos && body[end - 1] == '\r';
            if (crlf)
                --end;
            l.eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
            if (!eolKnown) {
                eol_ = l.eol;
                eolKnown = true;
            }
        }
        l.raw = body.sliced(pos, end - pos).toByteArray();
        if (utf8_) {
            QStringDecoder dec(QStringConverter::Utf8, flags);
            l.text = dec.decode(l.raw);
        } else {
            l.text = fromSjis(l.raw);
        }
        classify(l);
        if (l.kind == Line::Kind::Section)
            owner = qsizetype(lines.size());
        l.owner = owner;
        lines.push_back(std::move(l));
        pos = nl < 0 ? body.size() : nl + 1;
    }
}

void Document::save() const {
    QByteArray out;
    out.reserve(original_.size() + 256);
    if (bom_ && utf8_)
        out += kBom;
    for (const Line &l : lines) {
        out += (utf8_ && !l.changed) ? l.raw : l.text.toUtf8();
        out += l.eol;
    }
    if (out == original_ && (exists_ || out.isEmpty()))
        return; // nothing changed: the file (or its absence) stays as it is
    if (exists_ && !QFileInfo(path_).isWritable())
        fail(QStringLiteral("ファイルが読み取り専用です。"));

    // No direct-write fallback: a folder that refuses the temporary file is a write error rather
    // than a chance to leave half a file behind.
    QSaveFile file(path_);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(QFileInfo(path_).absoluteDir().exists() ? QStringLiteral("ファイルを作成できません。")
                                                     : QStringLiteral("フォルダがありません。"));
    // A new settings file is its user's alone (paths, accounts, the office's server).
    if (!exists_)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(out) != out.size() || !file.commit())
        fail(QStringLiteral("ファイルを保存できません。"));
}

bool hasLineBreak(const QString &s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

void checkStorable(const QString &fileName, const QString &section, const QString &key,
                   const QString &value) {
    const QString s = trimBlanks(section);
    const QString k = trimBlanks(key);
    const bool badSection = s.isEmpty() || hasLineBreak(s) || s.contains(u']');
    const bool badKey = k.isEmpty() || hasLineBreak(k) || k.contains(u'=') || k.startsWith(u'[') ||
                        k.startsWith(u';') || k.startsWith(u'#');
    if (!badSection && !badKey && !hasLineBreak(value))
        return;
    const QString what = badSection ? QStringLiteral("セクション名「%1」").arg(section)
                         : badKey   ? QStringLiteral("キー名「%1」").arg(key)
                                    : QStringLiteral("改行を含む値");
    throw VornexError(
        QStringLiteral("設定ファイル「%1」に書き込めませんでした。\n%2は保存できません。")
            .arg(QDir::toNativeSeparators(fileName), what));
}

// The value as it goes into the line: quoted when reading would otherwise trim or unquote it.
QString storedValue(const QString &value) {
    const bool needsQuotes =
        (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()))) ||
        enclosedInQuotes(value);
    return needsQuotes ? u'"' + value + u'"' : value;
}

std::optional<int> parseInt(const QString &text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    const Document doc(fileName_, Access::Read);
    const auto at = doc.findKey(trimBlanks(section), trimBlanks(key));
    return at ? doc.lines[*at].value() : defaultValue;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    checkStorable(fileName_, section, key, value);
    const QString s = trimBlanks(section);
    const QString k = trimBlanks(key);
    const QString stored = storedValue(value);
    Document doc(fileName_, Access::Write);

    if (const auto at = doc.findKey(s, k)) {
        // Keep the line's own spelling of the key and its spacing around '='.
        Line &l = doc.lines[*at];
        l.text = l.text.left(l.valueStart) + stored;
        l.changed = true;
        doc.save();
        return;
    }

    // After the last value of the first part of the section, or after its header.
    std::optional<qsizetype> after;
    for (qsizetype i = 0; i < qsizetype(doc.lines.size()); ++i) {
        const Line &l = doc.lines[i];
        if (l.kind == Line::Kind::Section && sameName(l.name, s)) {
            after = i;
            for (qsizetype j = i + 1; j < qsizetype(doc.lines.size()) && doc.lines[j].owner == i;
                 ++j)
                if (doc.lines[j].kind == Line::Kind::Key || doc.lines[j].kind == Line::Kind::Other)
                    after = j;
            break;
        }
    }
    if (after) {
        doc.insert(*after + 1, doc.makeLine(k + u'=' + stored));
    } else {
        const qsizetype n = qsizetype(doc.lines.size());
        if (n > 0 && doc.lines.back().kind != Line::Kind::Blank)
            doc.insert(n, doc.makeLine(QString()));
        doc.insert(qsizetype(doc.lines.size()), doc.makeLine(u'[' + s + u']'));
        doc.insert(qsizetype(doc.lines.size()), doc.makeLine(k + u'=' + stored));
    }
    doc.save();
}

int IniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
    return parseInt(ReadString(section, key, QString())).value_or(defaultValue);
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double IniFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(ReadString(section, key, QString()), &ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

void IniFile::WriteFloat(const QString &section, const QString &key, double value) {
    WriteString(section, key, QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

QDate IniFile::ReadDate(const QString &section, const QString &key,
                        const QDate &defaultValue) const {
    static const QRegularExpression ymd(
        QStringLiteral("^([0-9]{4})([/-])([0-9]{1,2})\\2([0-9]{1,2})$"));
    const auto m = ymd.match(ReadString(section, key, QString()));
    if (!m.hasMatch())
        return defaultValue;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return d.isValid() ? d : defaultValue;
}

void IniFile::WriteDate(const QString &section, const QString &key, const QDate &value) {
    WriteString(section, key, value.isValid() ? value.toString(u"yyyy/MM/dd") : QString());
}

bool IniFile::SectionExists(const QString &section) const {
    const Document doc(fileName_, Access::Read);
    const QString s = trimBlanks(section);
    for (const Line &l : doc.lines)
        if (l.kind == Line::Kind::Section && sameName(l.name, s))
            return true;
    return false;
}

bool IniFile::ValueExists(const QString &section, const QString &key) const {
    const Document doc(fileName_, Access::Read);
    return doc.findKey(trimBlanks(section), trimBlanks(key)).has_value();
}

QStringList IniFile::ReadSection(const QString &section) const {
    const Document doc(fileName_, Access::Read);
    const QString s = trimBlanks(section);
    QStringList keys;
    for (const Line &l : doc.lines)
        if (l.kind == Line::Kind::Key && doc.inSection(l, s) &&
            !keys.contains(l.name, Qt::CaseInsensitive))
            keys << l.name;
    return keys;
}

QStringList IniFile::ReadSections() const {
    const Document doc(fileName_, Access::Read);
    QStringList names;
    for (const Line &l : doc.lines)
        if (l.kind == Line::Kind::Section && !names.contains(l.name, Qt::CaseInsensitive))
            names << l.name;
    return names;
}

QStringList IniFile::ReadSectionValues(const QString &section) const {
    // One parse, so that the list is one consistent state of the file.
    const Document doc(fileName_, Access::Read);
    const QString s = trimBlanks(section);
    QStringList keys;
    QStringList result;
    for (const Line &l : doc.lines)
        if (l.kind == Line::Kind::Key && doc.inSection(l, s) &&
            !keys.contains(l.name, Qt::CaseInsensitive)) {
            keys << l.name;
            result << l.name + u'=' + l.value();
        }
    return result;
}

void IniFile::EraseSection(const QString &section) {
    Document doc(fileName_, Access::Write);
    const QString s = trimBlanks(section);
    doc.removeIf([&](const Line &l) { return doc.inSection(l, s); });
    doc.save();
}

void IniFile::DeleteKey(const QString &section, const QString &key) {
    Document doc(fileName_, Access::Write);
    const QString s = trimBlanks(section);
    const QString k = trimBlanks(key);
    doc.removeIf([&](const Line &l) {
        return l.kind == Line::Kind::Key && sameName(l.name, k) && doc.inSection(l, s);
    });
    doc.save();
}

} // namespace vornex
