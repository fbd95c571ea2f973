// vornex-report: renders a report template without the program's windows, so that template
// authors can see their layout with rows of their own. See docs/report-templates.md.
#include "CsvRows.h"
#include "Printers.h"
#include "Report.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>

#include <cstdio>

using namespace vornex;
using namespace vornex::reporting;

namespace {

// The option names are repeated by hand in render(), so a change there needs one here too.
const char *const kUsage =
    "Usage:\n"
    "  vornex-report render TEMPLATE [options]\n"
    "      --rows FILE        rows of \"DatasetAlias\" from a CSV file (header line = field "
    "names)\n"
    "      --var NAME=VALUE   a variable the template asks for (repeatable; \\n is a line break)\n"
    "      --title TEXT       the report's title (PDF title, export file names)\n"
    "      --now 'YYYY/MM/DD hh:mm'  the time printed by Date and Time\n"
    "      -o, --pdf FILE     write a PDF (default: TITLE.pdf or the template's name)\n"
    "      --png DIR          also write each page as DIR/page-N.png\n"
    "      --dpi N            resolution of the PNG pages (default 100)\n"
    "      --csv FILE         also write the tab-separated CSV export (UTF-8)\n"
    "      --text FILE        also write the plain-text export (UTF-8)\n"
    "      --print PRINTER    also print (\"\" for the default printer)\n"
    "      --tray TRAY        the tray to print from\n"
    "  vornex-report printers          list the printers\n"
    "  vornex-report trays PRINTER     list a printer's trays\n";

// Results go to stdout and messages to stderr, so that a caller can redirect the page and file
// list without the errors. Both are written in the system's local encoding.
void out(const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void err(const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

// Exit code 2 stands for a wrong command line, as opposed to 1 for a failure while working.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads all options before touching any file, so a mistake in the command line leaves no output
// behind. Then the order matters: rows, variables, layout options and name are set on the report
// before prepare() lays out the pages, and the exports follow. Throws std::invalid_argument for
// bad options, which main() answers with the usage text.
int render(const QStringList &args) {
    QString templateFile, rowsFile, title, pdfFile, pngDir, csvFile, textFile, printer, tray;
    bool print = false;
    int dpi = 100;
    QHash<QString, QString> variables;
    LayoutOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the following argument as the option's value and moves the loop past it. The value
        // is not inspected, so it may begin with a dash.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::invalid_argument("missing value");
            return args[++i];
        };
        if (a == u"--rows") {
            rowsFile = next();
        } else if (a == u"--var") {
            const QString v = next();
            const int eq = int(v.indexOf(u'='));
            // Position 0 would be an empty name and -1 a missing '='. Only the first '='
            // separates: A=B=C sets A to "B=C".
            if (eq <= 0)
                throw std::invalid_argument("--var needs NAME=VALUE");
            QString value = v.mid(eq + 1);
            // The two characters \n, as typed in a shell, become a real line break.
            value.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
            variables.insert(v.left(eq), value);
        } else if (a == u"--title") {
            title = next();
        } else if (a == u"--now") {
            options.now = QDateTime::fromString(next(), QStringLiteral("yyyy/MM/dd HH:mm"));
            if (!options.now.isValid())
                throw std::invalid_argument("--now needs 'YYYY/MM/DD hh:mm'");
        } else if (a == u"-o" || a == u"--pdf") {
            pdfFile = next();
        } else if (a == u"--png") {
            pngDir = next();
        } else if (a == u"--dpi") {
            dpi = next().toInt();
            // toInt() gives 0 for text that is no number, so this range check rejects that as
            // well.
            if (dpi < 10 || dpi > 1200)
                throw std::invalid_argument("--dpi between 10 and 1200");
        } else if (a == u"--csv") {
            csvFile = next();
        } else if (a == u"--text") {
            textFile = next();
        } else if (a == u"--print") {
            printer = next();
            print = true;
        } else if (a == u"--tray") {
            tray = next();
        } else if (templateFile.isEmpty() && !a.startsWith(u'-')) {
            // The first argument without a dash is the template; a second one falls through to the
            // error below.
            templateFile = a;
        } else {
            throw std::invalid_argument("unknown option");
        }
    }
    if (templateFile.isEmpty())
        throw std::invalid_argument("no template");

    Report report;
    // A template that is not found is reported but does not stop the run; the PDF is still
    // written, from an empty report.
    if (!report.loadFromFile(templateFile))
        err(QStringLiteral("テンプレート %1 がありません。空の帳票を出力します。\n")
                .arg(templateFile));
    if (!rowsFile.isEmpty())
        report.setDataSet(readCsvRowsFile(rowsFile));
    // The lambda refers to `variables`, which is declared before `report` and so outlives it. A
    // name not given with --var yields no value, and the values are passed on as text, whatever
    // they look like.
    report.setVariableResolver(
        [&variables](const VariableRequest &request) -> std::optional<Value> {
            const auto it = variables.constFind(request.name);
            if (it == variables.constEnd())
                return std::nullopt;
            return Value(*it);
        });
    report.setLayoutOptions(options);
    // For forms/list.a.xml this gives "list.a": only the last suffix is dropped.
    if (title.isEmpty())
        title = QFileInfo(templateFile).completeBaseName();
    report.setName(title);
    const PreparedReport &pages = report.prepare();

    if (pdfFile.isEmpty())
        pdfFile = report.pdfFileName();
    report.exportPdf(pdfFile);
    out(QStringLiteral("%1: %2 ページ\n").arg(pdfFile).arg(pages.pages.size()));
    if (!pngDir.isEmpty()) {
        QDir().mkpath(pngDir);
        for (int i = 0; i < pages.pages.size(); ++i) {
            // Files are numbered from 1, like the pages; the .png suffix also tells QImage::save()
            // the format.
            const QString file = QDir(pngDir).filePath(QStringLiteral("page-%1.png").arg(i + 1));
            if (!renderPageImage(pages.pages[i], dpi).save(file))
                throw ReportError(QStringLiteral("%1 を書けません").arg(file));
            out(file + u'\n');
        }
    }
    if (!csvFile.isEmpty())
        report.exportCsv(csvFile, ExportEncoding::Utf8Bom);
    if (!textFile.isEmpty())
        report.exportText(textFile, ExportEncoding::Utf8Bom);
    // A flag of its own is needed because an empty printer name is valid and means the default
    // printer. The tray has an effect only together with --print.
    if (print) {
        report.setPrinter(printer, tray);
        out(QStringLiteral("印刷ジョブ %1\n").arg(report.print()));
    }
    return 0;
}

} // namespace

// Exit codes: 0 when the command was carried out, 1 for a VornexError, 2 for a wrong command line.
// No event loop is started; the application object is there for Qt's fonts and images. The
// platform has to be chosen before that object is constructed, and a value already in the
// environment wins.
int main(int argc, char **argv) {
    // Rendering needs fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Taken from the application rather than argv, since Qt removes the options it handles itself.
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        if (command == u"render")
            return render(args);
        if (command == u"printers" && args.isEmpty()) {
            const QString def = defaultPrinterName();
            for (const QString &name : printerNames())
                out(name + (name == def ? QStringLiteral(" (default)") : QString()) + u'\n');
            return 0;
        }
        if (command == u"trays" && args.size() == 1) {
            for (const PrinterTray &tray : printerTrays(args.front()))
                out(QStringLiteral("%1\t%2=%3\n").arg(tray.name, tray.option, tray.value));
            return 0;
        }
        // Reached by an unknown command and by a known one with the wrong number of arguments.
        return usage();
    } catch (const std::invalid_argument &e) {
        err(QString::fromUtf8(e.what()) + u'\n');
        return usage();
    } catch (const VornexError &e) {
        err(e.message() + u'\n');
        return 1;
    }
}
