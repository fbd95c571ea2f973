/*
 * Runs SQL statements on Firebird through its object interface, converting values between the
 * program's types and message buffers. Setting the SQL turns named parameters into positions and
 * makes one binding per name. A run prepares the statement if necessary, checks text lengths,
 * builds the input message, opens a cursor or executes, and decodes rows while the transaction is
 * still active. The prepared handle and its field descriptions are kept for later runs until they
 * are released. Database errors of a run leave with the SQL and parameter values attached, and a
 * refused character starts probing statements that look for it.
 */
#include "Statement.h"

#include "Connection.h"
#include "FbApi.h"

#include <ibase.h>

#include <QRegularExpression>

#include <optional>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vornex::db {

using fb::Status;

namespace {

// Counters for the whole process, shared by all statements. Relaxed order is enough because they
// are only counted, read and reset, and no other data depends on them.
std::atomic<std::uint64_t> runsSent{0};
std::atomic<std::uint64_t> preparesSent{0};

// Firebird counts dates from 1858-11-17 (the modified Julian day) and times in 1/10000 s.
constexpr qint64 kIscDateOffset = 2400001;

// 1858-11-17 has Julian day 2400001 and becomes 0; 1970-01-01 has 2440588 and becomes 40587.
ISC_DATE toIscDate(const QDate &d) {
    return ISC_DATE(d.toJulianDay() - kIscDateOffset);
}

// A millisecond is ten units: 00:00:01.500 is 1500 ms and becomes 15000.
ISC_TIME toIscTime(const QTime &t) {
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

QDate fromIscDate(ISC_DATE d) {
    return QDate::fromJulianDay(qint64(d) + kIscDateOffset);
}

QTime fromIscTime(ISC_TIME t) {
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// Bytes a character may take in a character set, to tell a declared length in characters.
int bytesPerCharacter(unsigned charSet) {
    switch (charSet) {
    case fb::kCharsetUtf8:
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    case 5: // SJIS_0208
        return 2;
    case 6: // EUCJ_0208
        return 3;
    default:
        return 1;
    }
}

// Chooses the program's type for a column. Integer columns with a negative scale are exact
// decimals, so NUMERIC(9,2), sent as SQL_LONG with scale -2, becomes Decimal and not Int.
// Character data in the OCTETS set and blobs of a subtype other than 1 are bytes. Types without a
// case become Null, and decode gives an empty Value for them as well.
Value::Type valueTypeOf(unsigned sqlType, int subType, int scale, unsigned charSet) {
    switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        return charSet == fb::kCharsetOctets ? Value::Type::Bytes : Value::Type::Text;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scale < 0 ? Value::Type::Decimal : Value::Type::Int;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Value::Type::Double;
    case SQL_TYPE_DATE:
        return Value::Type::Date;
    case SQL_TYPE_TIME:
        return Value::Type::Time;
    case SQL_TIMESTAMP:
        return Value::Type::DateTime;
    case SQL_BOOLEAN:
        return Value::Type::Bool;
    case SQL_BLOB:
        return subType == 1 ? Value::Type::Text : Value::Type::Bytes;
    default:
        return Value::Type::Null;
    }
}

// prepare() refuses these statements, because a transaction begun or ended by SQL text would
// bypass the Transaction object that the surrounding code starts, commits and rolls back.
bool controlsTransactions(unsigned type) {
    return type == isc_info_sql_stmt_start_trans || type == isc_info_sql_stmt_commit ||
           type == isc_info_sql_stmt_rollback;
}

QString trimTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    return text;
}

// Code page 932, in which Windows and its input methods write Japanese, and Firebird's SJIS_0208,
// which follows the JIS mapping, give a few Shift-JIS codes different Unicode characters:
// Firebird refuses "～" (U+FF5E) but stores "〜" (U+301C) under the very code 0x8160 that code
// page 932 uses for "～". A Windows program with a SJIS_0208 connection stored these characters
// as they were typed; the code page 932 forms are therefore sent as the JIS forms of the same
// codes, and read back in the code page 932 forms (toWindowsForms), so that a saved address
// shows what the clerk typed.
QString toJisForms(QString text) {
    // Each replacement is one UTF-16 unit for another, so the character count is unchanged, but
    // the UTF-8 size can change: U+FF3C takes three bytes and U+005C one. Byte lengths must
    // therefore be taken after this step.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xFF5E: // FULLWIDTH TILDE, 0x8160
            c = QChar(0x301C);
            break;
        case 0x2225: // PARALLEL TO, 0x8161
            c = QChar(0x2016);
            break;
        case 0xFF0D: // FULLWIDTH HYPHEN-MINUS, 0x817C
            c = QChar(0x2212);
            break;
        case 0xFFE0: // FULLWIDTH CENT SIGN, 0x8191
            c = QChar(0x00A2);
            break;
        case 0xFFE1: // FULLWIDTH POUND SIGN, 0x8192
            c = QChar(0x00A3);
            break;
        case 0xFFE2: // FULLWIDTH NOT SIGN, 0x81CA
            c = QChar(0x00AC);
            break;
        case 0xFF3C: // FULLWIDTH REVERSE SOLIDUS, 0x815F
            c = QChar(0x005C);
            break;
        case 0x2014: // EM DASH, 0x815C in code page 932's best fit
            c = QChar(0x2015);
            break;
        default:
            break;
        }
    }
    return text;
}

// The reverse of toJisForms for text read from the database, for the codes whose two forms
// differ only in the Unicode character (not 0x5C and 0x815F, which Firebird reads as the same
// backslash, nor 0x815C, which both read as "―").
QString toWindowsForms(QString text) {
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0x301C:
            c = QChar(0xFF5E);
            break;
        case 0x2016:
            c = QChar(0x2225);
            break;
        case 0x2212:
            c = QChar(0xFF0D);
            break;
        case 0x00A2:
            c = QChar(0xFFE0);
            break;
        case 0x00A3:
            c = QChar(0xFFE1);
            break;
        case 0x00AC:
            c = QChar(0xFFE2);
            break;
        default:
            break;
        }
    }
    return text;
}

// Counts a surrogate pair as one character, as Firebird does for UTF-8 columns: a pair followed by
// one ordinary character is three units and counts 2. A surrogate without its partner counts as
// one.
qsizetype codePointCount(const QString &text) {
    qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            --n;
    }
    return n;
}

// Copies bytes instead of casting the pointer, which would break the aliasing rules and, at an odd
// address, alignment. T must be trivially copyable.
template <typename T> T readAt(const unsigned char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void writeAt(unsigned char *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Releases a result set on every way out.
struct CursorCloser {
    // Null means there is nothing to close. A successful close() also frees the interface, so
    // release() is called only after a failed one. The failure itself is dropped, since the
    // destructor may run while another error is on its way.
    Firebird::IResultSet *rs = nullptr;
    ~CursorCloser() {
        if (!rs)
            return;
        Status st;
        rs->close(st.get());
        if (st.failed())
            rs->release();
    }
};

QByteArray readBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra, ISC_QUAD id) {
    Status st;
    Firebird::IBlob *blob = att->openBlob(st.get(), tra, &id, 0, nullptr);
    if (st.failed())
        st.raise();
    QByteArray data;
    std::vector<char> segment(65535);
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.get(), unsigned(segment.size()), segment.data(), &got);
        if (st.failed()) {
            blob->release();
            st.raise();
        }
        // Other results still carry data: a segment longer than the buffer arrives in parts, and
        // each part is appended.
        if (rc == Firebird::IStatus::RESULT_NO_DATA)
            break;
        data.append(segment.data(), qsizetype(got));
    }
    blob->close(st.get());
    if (st.failed())
        blob->release();
    return data;
}

// Stores the data as a new blob and returns its id, which goes into the message in place of the
// data. Empty data skips the loop and still creates a blob, so it stays different from null.
ISC_QUAD writeBlob(Firebird::IAttachment *att, Firebird::ITransaction *tra,
                   const QByteArray &data) {
    Status st;
    ISC_QUAD id{};
    Firebird::IBlob *blob = att->createBlob(st.get(), tra, &id, 0, nullptr);
    if (st.failed())
        st.raise();
    constexpr qsizetype kSegment = 32768;
    // 70000 bytes go out as pieces of 32768, 32768 and 4464.
    for (qsizetype at = 0; at < data.size(); at += kSegment) {
        const qsizetype n = std::min(kSegment, data.size() - at);
        blob->putSegment(st.get(), unsigned(n), data.constData() + at);
        if (st.failed()) {
            // A status of its own, so that cancelling does not overwrite the error that is raised
            // below.
            Status cst;
            blob->cancel(cst.get());
            if (cst.failed())
                blob->release();
            st.raise();
        }
    }
    blob->close(st.get());
    // Unlike in readBlob, a failed close is an error here: the data is not known to be stored, so
    // the id must not reach a statement.
    if (st.failed()) {
        blob->release();
        st.raise();
    }
    return id;
}

// A field of a message as Firebird describes it.
struct FieldInfo {
    unsigned type = 0; // without the null bit
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

} // namespace

struct Statement::Private {
    Connection *connection = nullptr;
    Transaction *transaction = nullptr;
    QString sql;
    PositionalSql positional;
    struct Binding {
        QString name;
        Value value;
    };
    // One entry per distinct name, compared without case, and one per unnamed "?". Values live
    // here and not in the prepared form, so they survive unprepare().
    QList<Binding> bindings;
    QList<int> bindingAt; // the binding of each "?"
    // Looking for the characters a refused value holds runs statements of its own; they must not
    // look again.
    bool findRefusedCharacters = true;

    // The prepared form.
    Firebird::IStatement *handle = nullptr;
    // hasCursor decides between openCursor and execute, isSelect whether a read-only transaction
    // is tried. They are separate because SELECT ... FOR UPDATE has a cursor but a statement type
    // of its own.
    bool hasCursor = false;
    bool isSelect = false;
    QList<FieldInfo> inputs;
    // Owned here and dropped by release(). It also fixes the layout of the row buffer, so the
    // offsets in `outputs` are valid only together with it.
    Firebird::IMessageMetadata *outMeta = nullptr;
    unsigned outLength = 0;
    QList<FieldInfo> outputs;
    QList<Column> columns;

    Connection &requireConnection() const {
        if (!connection)
            throw DbError(DbErrorKind::Other,
                          QStringLiteral("データベース接続のオブジェクトが既に破棄されています。"));
        return *connection;
    }
    int bindingIndex(const QString &name) const {
        for (int i = 0; i < bindings.size(); ++i) {
            if (!bindings[i].name.isEmpty() &&
                bindings[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QList<ParameterValue> parameterValues() const {
        QList<ParameterValue> list;
        for (const Binding &b : bindings)
            list.append(ParameterValue{b.name, b.value});
        return list;
    }

    void prepare(Firebird::IAttachment *att, Firebird::ITransaction *tra);
    void release();
    void checkLengths() const;
    // Owns the metadata reference for one run. Without parameters `meta` stays null and the buffer
    // empty, which attempt passes on as null pointers.
    struct Message {
        Firebird::IMessageMetadata *meta = nullptr;
        std::vector<unsigned char> buffer;
        ~Message() {
            if (meta)
                meta->release();
        }
    };
    void buildInput(Message &msg, Firebird::IAttachment *att, Firebird::ITransaction *tra) const;
    Value decode(const FieldInfo &f, const unsigned char *row, Firebird::IAttachment *att,
                 Firebird::ITransaction *tra) const;
    struct Outcome {
        DataSet rows;
        long long affected = 0;
    };
    // maxRows < 0: all rows.
    Outcome run(bool keepRows, int maxRows);
    Outcome attempt(bool keepRows, int maxRows, bool readOnlyWhenOwn);
    void findRefused(DbErrorDetails &details);
};

void Statement::Private::prepare(Firebird::IAttachment *att, Firebird::ITransaction *tra) {
    if (handle)
        return;
    Status st;
    const QByteArray text = positional.sql.toUtf8();
    preparesSent.fetch_add(1, std::memory_order_relaxed);
    Firebird::IStatement *stmt =
        att->prepare(st.get(), tra, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                     Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (st.failed())
        st.raise();
    // Stored before the checks, so that release() in the handler below frees it when one of them
    // fails.
    handle = stmt;
    try {
        const unsigned type = handle->getType(st.get());
        if (st.failed())
            st.raise();
        if (controlsTransactions(type))
            throw DbError(
                DbErrorKind::Other,
                QStringLiteral("トランザクションの開始や終了は Transaction で行ってください。"));
        hasCursor = (handle->getFlags(st.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
        isSelect = type == isc_info_sql_stmt_select;

        Firebird::IMessageMetadata *in = handle->getInputMetadata(st.get());
        if (st.failed())
            st.raise();
        const unsigned count = in->getCount(st.get());
        QList<FieldInfo> fields;
        for (unsigned i = 0; i < count; ++i) {
            FieldInfo f;
            // The lowest bit of a Firebird type code says whether the field is nullable; clearing
            // it turns 497 into 496, SQL_LONG, so that plain comparisons work.
            f.type = in->getType(st.get(), i) & ~1u;
            f.subType = in->getSubType(st.get(), i);
            f.length = in->getLength(st.get(), i);
            f.scale = in->getScale(st.get(), i);
            f.charSet = in->getCharSet(st.get(), i);
            fields.append(f);
        }
        in->release();
        // Both sides count every place: "X = :A OR Y = :A" has two. The numbers must agree because
        // checkLengths and buildInput use Firebird's field number as an index into bindingAt.
        if (count != unsigned(positional.parameters.size()))
            throw DbError(
                DbErrorKind::Other,
                QStringLiteral("パラメータの数が合いません（SQL 中 %1 個、Firebird %2 個）。")
                    .arg(positional.parameters.size())
                    .arg(count));
        inputs = fields;

        outMeta = handle->getOutputMetadata(st.get());
        if (st.failed())
            st.raise();
        outLength = outMeta->getMessageLength(st.get());
        const unsigned outCount = outMeta->getCount(st.get());
        outputs.clear();
        columns.clear();
        for (unsigned i = 0; i < outCount; ++i) {
            FieldInfo f;
            f.type = outMeta->getType(st.get(), i) & ~1u;
            f.subType = outMeta->getSubType(st.get(), i);
            f.length = outMeta->getLength(st.get(), i);
            f.scale = outMeta->getScale(st.get(), i);
            f.charSet = outMeta->getCharSet(st.get(), i);
            f.offset = outMeta->getOffset(st.get(), i);
            f.nullOffset = outMeta->getNullOffset(st.get(), i);
            outputs.append(f);

            Column c;
            // For "SELECT M20_NAME AS N FROM M20" the name is N, the field M20_NAME and the table
            // M20.
            c.name = QString::fromUtf8(outMeta->getAlias(st.get(), i));
            c.field = QString::fromUtf8(outMeta->getField(st.get(), i));
            c.table = QString::fromUtf8(outMeta->getRelation(st.get(), i));
            c.type = valueTypeOf(f.type, f.subType, f.scale, f.charSet);
            c.sqlType = int(f.type);
            c.subType = f.subType;
            // Firebird gives the length in bytes: VARCHAR(20) in UTF-8 reports 80, and 80 / 4 is
            // 20.
            if (f.type == SQL_TEXT || f.type == SQL_VARYING)
                c.size = int(f.length) / bytesPerCharacter(f.charSet);
            c.scale = f.scale < 0 ? -f.scale : 0;
            c.nullable = outMeta->isNullable(st.get(), i);
            columns.append(c);
        }
        if (st.failed())
            st.raise();
    } catch (...) {
        // Clears what has been filled in so far; otherwise the next prepare() would see a handle
        // and take the half-read form for a complete one.
        release();
        throw;
    }
}

// Drops the prepared form and leaves the SQL and bindings alone. It may be called repeatedly,
// since each pointer is reset once freed. As with cursors, a successful free() ends the interface,
// and release() is only for the failed case.
void Statement::Private::release() {
    if (outMeta) {
        outMeta->release();
        outMeta = nullptr;
    }
    if (handle) {
        Status st;
        handle->free(st.get());
        if (st.failed())
            handle->release();
        handle = nullptr;
    }
    inputs.clear();
    outputs.clear();
    columns.clear();
}

// Refuses texts that are too long before buildInput writes any blob, and names the parameter. Only
// Text values for UTF-8 targets are measured; other combinations are left to Firebird.
void Statement::Private::checkLengths() const {
    for (int p = 0; p < inputs.size(); ++p) {
        const FieldInfo &f = inputs[p];
        if ((f.type != SQL_TEXT && f.type != SQL_VARYING) || f.charSet != fb::kCharsetUtf8)
            continue;
        const Binding &b = bindings[bindingAt[p]];
        if (b.value.type() != Value::Type::Text)
            continue;
        // The declared length is in bytes at four per character, so VARCHAR(10) arrives as 40 and
        // allows 10 characters.
        const qsizetype limit = qsizetype(f.length) / 4;
        // Firebird itself ignores trailing blanks when it checks a length.
        const qsizetype length = codePointCount(trimTrailingBlanks(b.value.toString()));
        if (length <= limit)
            continue;
        DbErrorDetails d;
        d.kind = DbErrorKind::ValueTooLong;
        d.text = QStringLiteral("string right truncation: parameter %1, expected length %2, "
                                "actual %3")
                     .arg(b.name.isEmpty() ? QString::number(p + 1) : b.name)
                     .arg(limit)
                     .arg(length);
        d.sqlState = QStringLiteral("22001");
        d.offendingParameters << b.name;
        throw DbError(std::move(d));
    }
}

// Builds the message in two passes. The first describes each non-null parameter by the type of its
// value, except for blob targets, and leaves the conversion to Firebird: a text for an integer
// column goes out as VARYING. The second writes the data, once the finished metadata has fixed the
// offsets.
void Statement::Private::buildInput(Message &msg, Firebird::IAttachment *att,
                                    Firebird::ITransaction *tra) const {
    const int count = int(inputs.size());
    if (count == 0)
        return;
    Status st;
    Firebird::IMetadataBuilder *builder = fb::master()->getMetadataBuilder(st.get(), count);
    if (st.failed())
        st.raise();
    // Texts converted once, used for both the length and the bytes.
    QList<QByteArray> bytes(count);
    const bool jis = connection->defaultCharacterSet() == QStringLiteral("SJIS_0208");
    const auto textBytes = [jis](const Value &v) {
        return (jis ? toJisForms(v.toString()) : v.toString()).toUtf8();
    };
    for (int p = 0; p < count; ++p) {
        const FieldInfo &target = inputs[p];
        const Value &v = bindings[bindingAt[p]].value;
        FieldInfo f;
        if (v.isNull()) {
            f = target;
        } else if (target.type == SQL_BLOB) {
            // Values of other types can go into a blob too: bytes as they are, the rest as their
            // text. The length is that of the 8-byte blob id, not of the data.
            f.type = SQL_BLOB;
            f.subType = target.subType;
            f.length = sizeof(ISC_QUAD);
            f.charSet = target.charSet;
            bytes[p] = v.type() == Value::Type::Bytes ? v.toBytes() : textBytes(v);
        } else {
            switch (v.type()) {
            case Value::Type::Bool:
                if (target.type == SQL_BOOLEAN) {
                    f.type = SQL_BOOLEAN;
                    f.length = 1;
                } else {
                    f.type = SQL_INT64;
                    f.length = 8;
                }
                break;
            case Value::Type::Int:
                f.type = SQL_INT64;
                f.length = 8;
                break;
            case Value::Type::Double:
                f.type = SQL_DOUBLE;
                f.length = 8;
                break;
            case Value::Type::Decimal:
                f.type = SQL_INT64;
                f.length = 8;
                // 12.34 is sent as 1234 units with scale -2.
                f.scale = -v.toDecimal().scale();
                break;
            case Value::Type::Text:
                bytes[p] = textBytes(v);
                f.type = SQL_VARYING;
                // At least one byte is declared even for an empty text; the count written in front
                // of the data is still 0, so it arrives empty.
                f.length = unsigned(std::max<qsizetype>(1, bytes[p].size()));
                f.charSet = fb::kCharsetUtf8;
                break;
            case Value::Type::Bytes:
                bytes[p] = v.toBytes();
                f.type = SQL_VARYING;
                f.length = unsigned(std::max<qsizetype>(1, bytes[p].size()));
                f.charSet = fb::kCharsetOctets;
                break;
            case Value::Type::Date:
                f.type = SQL_TYPE_DATE;
                f.length = sizeof(ISC_DATE);
                break;
            case Value::Type::Time:
                f.type = SQL_TYPE_TIME;
                f.length = sizeof(ISC_TIME);
                break;
            case Value::Type::DateTime:
                f.type = SQL_TIMESTAMP;
                f.length = sizeof(ISC_TIMESTAMP);
                break;
            case Value::Type::Null:
                break;
            }
        }
        // The null bit is set on each field, since whether a value is null is told by the
        // indicator that the second pass writes.
        builder->setType(st.get(), unsigned(p), f.type | 1u);
        builder->setSubType(st.get(), unsigned(p), f.subType);
        builder->setLength(st.get(), unsigned(p), f.length);
        builder->setScale(st.get(), unsigned(p), f.scale);
        builder->setCharSet(st.get(), unsigned(p), f.charSet);
        if (st.failed()) {
            builder->release();
            st.raise();
        }
    }
    msg.meta = builder->getMetadata(st.get());
    builder->release();
    if (st.failed())
        st.raise();
    msg.buffer.assign(msg.meta->getMessageLength(st.get()), 0);

    for (int p = 0; p < count; ++p) {
        const Value &v = bindings[bindingAt[p]].value;
        unsigned char *data = msg.buffer.data() + msg.meta->getOffset(st.get(), unsigned(p));
        unsigned char *null = msg.buffer.data() + msg.meta->getNullOffset(st.get(), unsigned(p));
        // Taken from the message just built, not from `inputs`, because a value may travel in a
        // type other than its target's.
        const unsigned type = msg.meta->getType(st.get(), unsigned(p)) & ~1u;
        if (v.isNull()) {
            writeAt<short>(null, -1);
            continue;
        }
        writeAt<short>(null, 0);
        switch (type) {
        case SQL_BLOB:
            // The blob is written in the same transaction as the statement, as its temporary id is
            // valid only there.
            writeAt<ISC_QUAD>(data, writeBlob(att, tra, bytes[p]));
            break;
        case SQL_BOOLEAN:
            writeAt<FB_BOOLEAN>(data, v.toBool() ? FB_TRUE : FB_FALSE);
            break;
        case SQL_INT64:
            if (v.type() == Value::Type::Decimal)
                writeAt<std::int64_t>(data, v.toDecimal().units());
            else
                writeAt<std::int64_t>(data, v.toInt64());
            break;
        case SQL_DOUBLE:
            writeAt<double>(data, v.toDouble());
            break;
        case SQL_VARYING:
            writeAt<std::uint16_t>(data, std::uint16_t(bytes[p].size()));
            std::memcpy(data + 2, bytes[p].constData(), size_t(bytes[p].size()));
            break;
        case SQL_TYPE_DATE:
            writeAt<ISC_DATE>(data, toIscDate(v.toDate()));
            break;
        case SQL_TYPE_TIME:
            writeAt<ISC_TIME>(data, toIscTime(v.toTime()));
            break;
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts{toIscDate(dt.date()), toIscTime(dt.time())};
            writeAt<ISC_TIMESTAMP>(data, ts);
            break;
        }
        default:
            break;
        }
    }
    if (st.failed())
        st.raise();
}

// Turns one field of the row buffer into a Value. Blob columns are fetched from the database at
// this moment, so the transaction must still be active; attempt therefore decodes rows before it
// commits.
Value Statement::Private::decode(const FieldInfo &f, const unsigned char *row,
                                 Firebird::IAttachment *att, Firebird::ITransaction *tra) const {
    if (readAt<short>(row + f.nullOffset) != 0)
        return Value();
    const unsigned char *p = row + f.offset;
    switch (f.type) {
    case SQL_TEXT: {
        const char *chars = reinterpret_cast<const char *>(p);
        if (f.charSet == fb::kCharsetOctets)
            return Value(QByteArray(chars, qsizetype(f.length)));
        // CHAR comes padded with blanks to its full length.
        return Value(
            toWindowsForms(trimTrailingBlanks(QString::fromUtf8(chars, qsizetype(f.length)))));
    }
    case SQL_VARYING: {
        // VARYING data starts with a two-byte count, and the characters follow at offset 2. It has
        // no padding, so unlike CHAR it is not trimmed.
        const auto n = readAt<std::uint16_t>(p);
        const char *chars = reinterpret_cast<const char *>(p + 2);
        if (f.charSet == fb::kCharsetOctets)
            return Value(QByteArray(chars, n));
        return Value(toWindowsForms(QString::fromUtf8(chars, n)));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        // Read in the exact width of the column, as a wider read would take in neighbouring bytes,
        // then widened with its sign. 1234 with scale -2 becomes 12.34.
        const std::int64_t units = f.type == SQL_SHORT  ? readAt<std::int16_t>(p)
                                   : f.type == SQL_LONG ? readAt<std::int32_t>(p)
                                                        : readAt<std::int64_t>(p);
        if (f.scale < 0)
            return Value(Decimal(units, -f.scale));
        return Value(units);
    }
    case SQL_FLOAT:
        return Value(double(readAt<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Value(readAt<double>(p));
    case SQL_TYPE_DATE:
        return Value(fromIscDate(readAt<ISC_DATE>(p)));
    case SQL_TYPE_TIME:
        return Value(fromIscTime(readAt<ISC_TIME>(p)));
    case SQL_TIMESTAMP: {
        const auto ts = readAt<ISC_TIMESTAMP>(p);
        return Value(QDateTime(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time)));
    }
    case SQL_BOOLEAN:
        return Value(readAt<FB_BOOLEAN>(p) != FB_FALSE);
    case SQL_BLOB: {
        const QByteArray data = readBlob(att, tra, readAt<ISC_QUAD>(p));
        if (f.subType == 1)
            return Value(toWindowsForms(QString::fromUtf8(data)));
        return Value(data);
    }
    default:
        return Value();
    }
}

// A select run outside any transaction goes in a read-only transaction of its own, which the
// engine ends without writing a commit: a look-up costs no disk write. A select that writes after
// all (a procedure drawing a number) is refused there and runs again in a read-write one.
Statement::Private::Outcome Statement::Private::run(bool keepRows, int maxRows) {
    try {
        return attempt(keepRows, maxRows, true);
    } catch (const DbError &e) {
        // Only the refusal of a write leads to the second attempt. The rows of the first are lost
        // with it, so none are returned twice.
        if (!e.gdsCodes().contains(isc_read_only_trans))
            throw;
    }
    return attempt(keepRows, maxRows, false);
}

Statement::Private::Outcome Statement::Private::attempt(bool keepRows, int maxRows,
                                                        bool readOnlyWhenOwn) {
    Connection &conn = requireConnection();
    Transaction &tx = transaction ? *transaction : conn.transaction();
    if (&tx.connection() != &conn)
        throw std::logic_error("Statement: the transaction belongs to another connection");
    if (tx.isActive())
        conn.d->requireAttachment();
    try {
        // Outside a transaction of the caller's, a statement not yet prepared is prepared in a
        // read-only transaction of its own, which it runs in when it is a select. The attachment
        // is taken once the transaction runs: starting it may have renewed the attachment.
        std::optional<TransactionScope> scope;
        // A first run does not know the statement's kind, so it prepares read-only. A select stays
        // in that scope; an UPDATE leaves it and gets a read-write one below. On the next run the
        // kind is known, and the UPDATE goes straight to the read-write scope.
        if (!tx.isActive() && readOnlyWhenOwn && (!handle || isSelect)) {
            scope.emplace(tx, true);
            prepare(conn.d->requireAttachment(), scope->handle());
            if (!isSelect)
                scope.reset();
        }
        if (!scope)
            scope.emplace(tx, false);
        Firebird::IAttachment *att = conn.d->requireAttachment();
        Firebird::ITransaction *tra = scope->handle();
        prepare(att, tra);
        checkLengths();
        Message in;
        buildInput(in, att, tra);

        Outcome outcome;
        Status st;
        std::vector<unsigned char> row(outLength + 1);
        if (keepRows)
            outcome.rows = DataSet(columns);
        const auto keep = [&] {
            QList<Value> values;
            values.reserve(outputs.size());
            for (const FieldInfo &f : outputs)
                values.append(decode(f, row.data(), att, tra));
            outcome.rows.appendRow(std::move(values));
        };
        runsSent.fetch_add(1, std::memory_order_relaxed);
        if (hasCursor) {
            // Lives in this block so that the result set is closed before the commit below.
            CursorCloser cursor;
            cursor.rs = handle->openCursor(
                st.get(), tra, in.meta, in.buffer.empty() ? nullptr : in.buffer.data(), outMeta, 0);
            if (st.failed()) {
                cursor.rs = nullptr;
                st.raise();
            }
            int fetched = 0;
            // The limit is tested before fetching, so singleValue() with 1 does not ask for a
            // second row. Rows are fetched even when they are not kept, because a selectable
            // procedure does its work only as its rows are read.
            while (maxRows < 0 || fetched < maxRows) {
                const int rc = cursor.rs->fetchNext(st.get(), row.data());
                if (st.failed())
                    st.raise();
                if (rc != Firebird::IStatus::RESULT_OK)
                    break;
                ++fetched;
                if (keepRows)
                    keep();
            }
            outcome.affected = 0;
        } else {
            const bool hasOutput = !outputs.isEmpty();
            handle->execute(st.get(), tra, in.meta, in.buffer.empty() ? nullptr : in.buffer.data(),
                            hasOutput ? outMeta : nullptr, hasOutput ? row.data() : nullptr);
            if (st.failed())
                st.raise();
            if (hasOutput && keepRows)
                keep();
            // The statement has already succeeded, so a failure to get the count gives 0 and not
            // an error.
            outcome.affected = (long long)handle->getAffectedRecords(st.get());
            if (st.failed())
                outcome.affected = 0;
        }
        // Committed inside the try block, so an error of the commit also gets the SQL and the
        // parameters.
        scope->commit();
        return outcome;
    } catch (const DbError &e) {
        DbErrorDetails details = e.details();
        details.sql = sql;
        details.parameters = parameterValues();
        if (details.kind == DbErrorKind::UnstorableCharacter && findRefusedCharacters &&
            details.offendingParameters.isEmpty())
            findRefused(details);
        throw DbError(std::move(details));
    }
}

// Finds which text parameters, and which characters in them, the connection's character set cannot
// hold, by having Firebird cast pieces of them. The findings are added to `details`; when probing
// itself fails, the original error is still the one raised.
void Statement::Private::findRefused(DbErrorDetails &details) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    Connection &conn = *connection;
    const QString charset = conn.defaultCharacterSet();
    // The set's name is put into the SQL text because it cannot be a parameter, so only a plain
    // upper-case name is accepted.
    if (!plainName.match(charset).hasMatch() || !conn.isConnected())
        return;
    // 8000 characters take at most 16000 bytes in a double-byte set, within VARCHAR's limit.
    constexpr qsizetype kChunk = 8000;
    Statement probe(conn, QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE CAST(? AS VARCHAR(%1) "
                                         "CHARACTER SET %2) IS NOT NULL")
                              .arg(kChunk)
                              .arg(charset));
    // Without this a refused probe would start a search of its own, with another probe, without
    // end.
    probe.d->findRefusedCharacters = false;
    Transaction tx(conn);
    probe.setTransaction(&tx);
    const auto refused = [&](const QString &text) {
        try {
            probe.setParam(0, text);
            probe.singleValue();
            return false;
        } catch (const DbError &e) {
            return e.kind() == DbErrorKind::UnstorableCharacter;
        }
    };
    try {
        tx.start();
        QString characters;
        int probes = 0;
        for (const Binding &b : bindings) {
            if (b.value.type() != Value::Type::Text)
                continue;
            const QString text = b.value.toString();
            bool bad = false;
            for (qsizetype at = 0; at < text.size() && !bad; at += kChunk) {
                qsizetype n = std::min(kChunk, text.size() - at);
                if (n == kChunk && text[at + n - 1].isHighSurrogate())
                    --n; // keep a pair together; the next chunk starts one earlier
                bad = refused(text.mid(at, n));
                // Corrects the step of the loop for a shorter piece. With 7999 characters taken
                // from 0, `at` becomes -1 and the loop moves it to 7999; a last piece of 2000 at
                // 8000 leads to 10000, the end.
                at -= kChunk - n;
            }
            if (!bad)
                continue;
            details.offendingParameters << b.name;
            // Name the characters, looking at each one outside ASCII at most once.
            const QList<uint> codePoints = text.toUcs4();
            for (const uint u : codePoints) {
                // The limit covers all parameters together, as each probe is a query of its own;
                // beyond it characters stay unnamed.
                if (probes >= 200)
                    break;
                if (u < 0x80)
                    continue;
                const char32_t c = u;
                const QString one = QString::fromUcs4(&c, 1);
                if (characters.contains(one))
                    continue;
                ++probes;
                if (refused(one))
                    characters += one;
            }
        }
        details.unstorableCharacters = characters;
    } catch (const DbError &) {
        // The original error stands without the names.
    }
    tx.rollback();
}

// ---------------------------------------------------------------------------------------------

Statement::Statement(Connection &connection) : d(std::make_unique<Private>()) {
    d->connection = &connection;
    connection.d->statements.insert(this);
}

Statement::Statement(Connection &connection, const QString &sql) : Statement(connection) {
    setSql(sql);
}

Statement::~Statement() {
    unprepare();
    if (d->connection)
        d->connection->d->statements.remove(this);
}

// Cuts the tie to the connection. Afterwards a run fails in requireConnection(), and the
// destructor leaves the connection alone, while the SQL and the values stay readable.
void Statement::forgetConnection() {
    d->release();
    d->connection = nullptr;
}

void Statement::setTransaction(Transaction *transaction) {
    d->transaction = transaction;
}

// Discards the prepared form and all values, even when the text is the same, so parameters must be
// set after it.
void Statement::setSql(const QString &sql) {
    unprepare();
    d->sql = sql;
    d->positional = toPositional(sql);
    d->bindings.clear();
    d->bindingAt.clear();
    // For "A = :X AND B = ? AND C = :x" the bindings are X and an unnamed one, and bindingAt is 0,
    // 1, 0. One value for X then fills both places.
    for (const QString &name : std::as_const(d->positional.parameters)) {
        int index = name.isEmpty() ? -1 : d->bindingIndex(name);
        if (index < 0) {
            d->bindings.append(Private::Binding{name, Value()});
            index = int(d->bindings.size()) - 1;
        }
        d->bindingAt.append(index);
    }
}

const QString &Statement::sql() const {
    return d->sql;
}

QString Statement::positionalSql() const {
    return d->positional.sql;
}

// Prepares ahead of a run. The handle stays usable after the scope ends, because a Firebird
// prepared statement belongs to the attachment and not to the transaction.
void Statement::prepare() {
    Connection &conn = d->requireConnection();
    Transaction &tx = d->transaction ? *d->transaction : conn.transaction();
    try {
        TransactionScope scope(tx);
        d->prepare(conn.d->requireAttachment(), scope.handle());
        scope.commit();
    } catch (const DbError &e) {
        DbErrorDetails details = e.details();
        details.sql = d->sql;
        details.parameters = d->parameterValues();
        throw DbError(std::move(details));
    }
}

bool Statement::isPrepared() const {
    return d->handle != nullptr;
}

void Statement::unprepare() {
    d->release();
}

QStringList Statement::parameterNames() const {
    QStringList names;
    for (const Private::Binding &b : d->bindings)
        names << b.name;
    return names;
}

int Statement::parameterCount() const {
    return int(d->bindings.size());
}

bool Statement::hasParameter(const QString &name) const {
    return d->bindingIndex(name) >= 0;
}

// Sets every place where the name stands, whatever its case. An unknown name throws and changes
// nothing.
void Statement::setParam(const QString &name, const Value &value) {
    const int index = d->bindingIndex(name);
    if (index < 0) {
        DbErrorDetails details;
        details.text = QStringLiteral("パラメータ %1 がありません。").arg(name);
        details.sql = d->sql;
        details.parameters = d->parameterValues();
        throw DbError(std::move(details));
    }
    d->bindings[index].value = value;
}

// The index counts bindings, not question marks: after ":A, ?, :A" index 1 is the "?" and index 2
// is out of range.
void Statement::setParam(int index, const Value &value) {
    if (index < 0 || index >= d->bindings.size())
        throw std::out_of_range("Statement::setParam: no parameter at this index");
    d->bindings[index].value = value;
}

Value Statement::param(const QString &name) const {
    const int index = d->bindingIndex(name);
    if (index < 0)
        throw DbError(DbErrorKind::Other, QStringLiteral("パラメータ %1 がありません。").arg(name));
    return d->bindings[index].value;
}

void Statement::clearParams() {
    for (Private::Binding &b : d->bindings)
        b.value = Value();
}

QList<ParameterValue> Statement::parameters() const {
    return d->parameterValues();
}

// Prepares when necessary, so it can reach the database and throw. The list is empty for a
// statement without output.
QList<Column> Statement::columns() {
    if (!isPrepared())
        prepare();
    return d->columns;
}

DataSet Statement::open() {
    return d->run(true, -1).rows;
}

long long Statement::execute() {
    return d->run(false, -1).affected;
}

StatementCounts statementCounts() {
    return {runsSent.load(std::memory_order_relaxed), preparesSent.load(std::memory_order_relaxed)};
}

void resetStatementCounts() {
    runsSent.store(0, std::memory_order_relaxed);
    preparesSent.store(0, std::memory_order_relaxed);
}

// Null is returned both when there is no row and when the first field is null; the two cannot be
// told apart here.
Value Statement::singleValue() {
    const DataSet rows = d->run(true, 1).rows;
    if (rows.isEmpty() || rows.columnCount() == 0)
        return Value();
    return rows.value(0, 0);
}

} // namespace vornex::db
