#include "WriteBlock.h"

#include "Connection.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace vornex::db {

namespace {

// The bytes of the block's variables: the fields of one write share about 36,000 bytes (no
// field wider than 2,000), a line of the blob may take 4,000, and the part read and not yet
// split 8,000.
constexpr int kFieldsBytes = 36000;
constexpr int kFieldBytesMax = 2000;

// The writes of a send up to this size go as a VARCHAR parameter of the statement, which costs
// no round trip of its own; a blob takes two or three more.
constexpr int kInlineBytes = 30000;

// A field read as a text: the escapes undone ("%3B" and "%0A" before "%25", so that an escaped
// "%" never forms another escape), then taken as UTF-8.
QString textOf(const QString &field, int chars) {
    const QString f = QStringLiteral("::") + field;
    return QStringLiteral("CAST(IIF(POSITION('%', ") + f +
           QStringLiteral(") > 0, REPLACE(REPLACE(REPLACE(") + f +
           QStringLiteral(", '%3B', ';'), '%0A', ASCII_CHAR(10)), '%25', '%'), ") + f +
           QStringLiteral(") AS VARCHAR(") + QString::number(chars) +
           QStringLiteral(") CHARACTER SET UTF8)");
}

QString readerOf(WriteBlock::Read read, const QString &field, int chars) {
    const QString f = QStringLiteral("NULLIF(::") + field + QStringLiteral(", '')");
    switch (read) {
    case WriteBlock::Read::Text:
        return textOf(field, chars);
    case WriteBlock::Read::Number:
        return QStringLiteral("CAST(") + f + QStringLiteral(" AS DOUBLE PRECISION)");
    case WriteBlock::Read::Integer:
        return QStringLiteral("CAST(") + f + QStringLiteral(" AS INTEGER)");
    case WriteBlock::Read::Stamp:
        return QStringLiteral("CAST(") + f + QStringLiteral(" AS TIMESTAMP)");
    }
    return f;
}

// The statement a kind runs alone, its parameters replaced by the fields f2, f3, ... of the
// write (variables inside the block are written "::name": a single colon reaches the server).
QString inBlock(const WriteBlock::Kind &kind, int chars) {
    QHash<QString, QString> expressions;
    for (qsizetype i = 0; i < kind.names.size(); ++i)
        expressions.insert(kind.names.at(i).toUpper(),
                           readerOf(kind.reads.at(i), QStringLiteral("f%1").arg(i + 2), chars));
    static const QRegularExpression parameter(QStringLiteral(":([A-Za-z_][A-Za-z0-9_$]*)"));
    QString sql;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : parameter.globalMatch(kind.sql)) {
        const auto it = expressions.constFind(m.captured(1).toUpper());
        if (it == expressions.cend())
            throw std::logic_error("WriteBlock: a parameter of a kind's statement has no value");
        sql += kind.sql.mid(from, m.capturedStart() - from) + *it;
        from = m.capturedEnd();
    }
    sql += kind.sql.mid(from);
    sql = sql.trimmed();
    if (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return QStringLiteral("        ") + sql + QStringLiteral(";\n");
}

// The block that makes the writes of the blob :OPS in order. When a write fails, its index is
// left in the transaction's context variable and the error goes on to the caller with every
// write of the block undone.
QString blockSql(const QList<WriteBlock::Kind> &kinds, const QString &contextName,
                 const QString &opsType) {
    int fields = 1;
    for (const WriteBlock::Kind &k : kinds) {
        if (k.names.size() != k.reads.size())
            throw std::logic_error("WriteBlock: a kind's names and reads differ in number");
        fields = std::max(fields, int(k.names.size()));
    }
    const int width = std::min(kFieldBytesMax, kFieldsBytes / fields);
    QString writes;
    for (qsizetype i = 0; i < kinds.size(); ++i)
        writes += QStringLiteral("      ") + (i == 0 ? QString() : QStringLiteral("ELSE ")) +
                  QStringLiteral("IF (k = '") + QLatin1Char(kinds.at(i).letter) +
                  QStringLiteral("') THEN\n") + inBlock(kinds.at(i), width);
    QString declared;
    QString clear;
    QString store;
    for (int i = 2; i < fields + 2; ++i) {
        declared +=
            QStringLiteral("DECLARE f%1 VARCHAR(%2) CHARACTER SET NONE;\n").arg(i).arg(width);
        clear += QStringLiteral("      f%1 = NULL;\n").arg(i);
        store += QStringLiteral("        %1IF (i = %2) THEN f%2 = fld;\n")
                     .arg(i == 2 ? QString() : QStringLiteral("ELSE "))
                     .arg(i);
    }
    return QStringLiteral("EXECUTE BLOCK (OPS ") + opsType +
           QStringLiteral(" CHARACTER SET NONE = :OPS)\n"
                          "AS\n"
                          "DECLARE total INTEGER;\n"
                          "DECLARE pos INTEGER = 1;\n"
                          "DECLARE n INTEGER = 0;\n"
                          "DECLARE p INTEGER;\n"
                          "DECLARE q INTEGER;\n"
                          "DECLARE i INTEGER;\n"
                          "DECLARE buf VARCHAR(8000) CHARACTER SET NONE = '';\n"
                          "DECLARE line VARCHAR(4000) CHARACTER SET NONE;\n") +
           QStringLiteral("DECLARE fld VARCHAR(%1) CHARACTER SET NONE;\n").arg(width) +
           QStringLiteral("DECLARE k CHAR(1) CHARACTER SET NONE;\n") + declared +
           QStringLiteral("BEGIN\n"
                          "  total = OCTET_LENGTH(OPS);\n"
                          "  WHILE (pos <= total) DO\n"
                          "  BEGIN\n"
                          "    buf = buf || SUBSTRING(OPS FROM pos FOR 4000);\n"
                          "    pos = pos + 4000;\n"
                          "    p = POSITION(ASCII_CHAR(10), buf);\n"
                          "    WHILE (p > 0) DO\n"
                          "    BEGIN\n"
                          "      line = SUBSTRING(buf FROM 1 FOR p - 1);\n"
                          "      buf = SUBSTRING(buf FROM p + 1);\n"
                          "      k = SUBSTRING(line FROM 1 FOR 1);\n"
                          "      line = SUBSTRING(line FROM 3);\n") +
           clear +
           QStringLiteral("      i = 2;\n"
                          "      WHILE (line IS NOT NULL) DO\n"
                          "      BEGIN\n"
                          "        q = POSITION(';', line);\n"
                          "        IF (q = 0) THEN BEGIN fld = line; line = NULL; END\n"
                          "        ELSE BEGIN fld = SUBSTRING(line FROM 1 FOR q - 1); "
                          "line = SUBSTRING(line FROM q + 1); END\n") +
           store +
           QStringLiteral("        i = i + 1;\n"
                          "      END\n") +
           writes +
           QStringLiteral("      n = n + 1;\n"
                          "      p = POSITION(ASCII_CHAR(10), buf);\n"
                          "    END\n"
                          "  END\n"
                          "  WHEN ANY DO\n"
                          "  BEGIN\n"
                          "    RDB$SET_CONTEXT('USER_TRANSACTION', '") +
           contextName +
           QStringLiteral("', n);\n"
                          "    EXCEPTION;\n"
                          "  END\n"
                          "END");
}

} // namespace

WriteBlock::WriteBlock(Connection &connection, QList<Kind> kinds, const QString &contextName)
    : connection_(connection), kinds_(std::move(kinds)), contextName_(contextName),
      block_(connection,
             blockSql(kinds_, contextName, QStringLiteral("VARCHAR(%1)").arg(kInlineBytes))),
      blobBlock_(connection, blockSql(kinds_, contextName, QStringLiteral("BLOB SUB_TYPE TEXT"))) {}

void WriteBlock::add(int kind, QList<Value> values) {
    if (kind < 0 || kind >= kinds_.size() || values.size() > kinds_.at(kind).names.size())
        throw std::logic_error("WriteBlock: a write of an unknown kind or with too many values");
    writes_.append({kind, std::move(values)});
}

QByteArray WriteBlock::encoded(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null:
        return {};
    case Value::Type::Bool:
        return value.toBool() ? "1" : "0";
    case Value::Type::Int:
        return QByteArray::number(value.toInt64());
    case Value::Type::Double:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Value::Type::Date:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case Value::Type::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    default: {
        QByteArray text = value.toString().toUtf8();
        text.replace('%', "%25").replace(';', "%3B").replace('\n', "%0A");
        return text;
    }
    }
}

QByteArray WriteBlock::blob() const {
    QByteArray ops;
    for (const Write &w : writes_) {
        ops += kinds_.at(w.kind).letter;
        for (const Value &v : w.values) {
            ops += ';';
            ops += encoded(v);
        }
        ops += '\n';
    }
    return ops;
}

std::optional<WriteBlock::Failure> WriteBlock::send() {
    if (writes_.isEmpty())
        return std::nullopt;
    // As a text: the statement sends it as UTF-8 in the forms the database keeps (as many
    // bytes). Up to kInlineBytes within the statement's message, beyond in a blob.
    const QByteArray ops = blob();
    Statement &block = ops.size() <= kInlineBytes ? block_ : blobBlock_;
    block.setParam(QStringLiteral("OPS"), QString::fromUtf8(ops));
    try {
        block.execute();
    } catch (const DbError &e) {
        int index = 0;
        try {
            index =
                Statement(connection_, QStringLiteral("SELECT RDB$GET_CONTEXT("
                                                      "'USER_TRANSACTION', '") +
                                           contextName_ + QStringLiteral("') FROM RDB$DATABASE"))
                    .singleValue()
                    .toInt();
        } catch (const DbError &) {
            // The write is then reported as the first.
        }
        index = std::clamp(index, 0, int(writes_.size()) - 1);
        return Failure{index, e};
    }
    writes_.clear();
    return std::nullopt;
}

} // namespace vornex::db
