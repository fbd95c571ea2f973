#pragma once

#include "DataSet.h"
#include "ReportLayout.h"
#include "ReportPages.h"
#include "ReportTemplate.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornex::reporting::test {

// The source tree (for the sample template and its rows).
inline QString sourceDir() {
    const QString dir = qEnvironmentVariable("VORNEX_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(VORNEX_TEST_SOURCE_DIR_FALLBACK) : dir;
}

inline QString sampleTemplate() {
    return sourceDir() + QStringLiteral("/Report/sample/SampleInvoice.fr3");
}

inline QString sampleRows() {
    return sourceDir() + QStringLiteral("/Report/sample/SampleInvoice.csv");
}

// What a screen answers to the sample invoice template.
inline VariableResolver sampleVariables() {
    return [](const VariableRequest &request) -> std::optional<Value> {
        if (request.name == u"Company")
            return Value(QStringLiteral("フェルンクロフト交通株式会社"));
        if (request.name == u"PosAddTel")
            return Value(QStringLiteral("〒100-0005 東京都千代田区丸の内1-9-1\r\nTEL.03-1234-5678"
                                        "　　FAX.03-1234-5679"));
        if (request.name == u"tourokubango")
            return Value(QStringLiteral("事業者登録番号 Ｔ１２３４５６７８９０１２３"));
        if (request.name == u"furikomisaki")
            return Value(QStringLiteral("振込先：みずなみ銀行 丸の内支店 普通 １２３４５６７\r\n"
                                        "口座名義：フェルンクロフト交通（カ"));
        if (request.name == u"val2")
            return Value(QStringLiteral("内消費税額(10%)"));
        if (request.name == u"Timestamp")
            return Value(QStringLiteral("2024/06/03 09:30"));
        return std::nullopt;
    };
}

inline ReportTemplate parseTemplate(const QString &xml) {
    return ReportTemplate::parse(xml.toUtf8(), QStringLiteral("test.fr3"));
}

// A dataset from column names and rows of values.
inline DataSet makeRows(const QStringList &names, std::initializer_list<QList<Value>> rows) {
    QList<Column> columns;
    for (const QString &n : names) {
        Column c;
        c.name = n;
        columns << c;
    }
    DataSet data(columns);
    for (const QList<Value> &row : rows)
        data.appendRow(row);
    return data;
}

// The texts of a page in item order.
inline QStringList texts(const ReportPage &page) {
    QStringList out;
    for (const PageItem &item : page.items) {
        if (item.kind == PageItem::Kind::Text)
            out << item.text;
    }
    return out;
}

inline QStringList allTexts(const PreparedReport &report) {
    QStringList out;
    for (const ReportPage &page : report.pages)
        out << texts(page);
    return out;
}

inline const PageItem *findItem(const ReportPage &page, const QString &name) {
    for (const PageItem &item : page.items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

// Runs a program and answers its standard output; fails the test when it does not run.
inline QByteArray run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

inline QString pdfText(const QString &pdf, bool layout = false) {
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << pdf << QStringLiteral("-");
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), args));
}

// The lines of a PDF's text as laid out, each with its runs of blanks made one, empty lines left
// out. The fonts draw "～" and "〜" alike, and the PDF's text names the glyph by the lower code
// point: it reads "～" here.
inline QStringList pdfLines(const QString &pdf) {
    QStringList lines;
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (QString line : pdfText(pdf, true).split(QLatin1Char('\n'))) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        line.replace(QChar(0x301C), QChar(0xFF5E));
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace vornex::reporting::test
