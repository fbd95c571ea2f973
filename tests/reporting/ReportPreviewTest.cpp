/*
 * Drives the ReportPreview window as a user would: paging, zooming, saving, printing and looking
 * for editable fields. Each slot fills a Report of its own with the same eight rows and opens a
 * preview on it. Files go through a chooser function in place of a dialog, and messages through a
 * recording sink, so nothing waits for a person.
 */
#include "ReportPreview.h"

#include "RecordingMessageSink.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace vornex;
using namespace vornex::reporting;

// Qt Test runs each private slot as a separate case; fill is a plain method and is not run by
// itself. In every slot the Report is declared before the preview and so outlives it.
class ReportPreviewTest : public QObject {
    Q_OBJECT

private:
    // Eight rows of 60 mm: a few per page, three pages.
    static void fill(Report &report) {
        QList<Column> columns;
        Column c;
        c.name = QStringLiteral("NO");
        columns << c;
        DataSet rows(columns);
        for (int i = 1; i <= 8; ++i)
            rows.appendRow({Value(i)});
        // Bands of height 80 go three to a page, so eight rows make 3 + 3 + 2. Changing the height
        // or the row count shifts the page numbers that the navigation case expects.
        report.setTemplate(
            ReportTemplate::parse("<report><data height=\"80\"><text width=\"80\" height=\"10\">行 "
                                  "[DatasetAlias.\"NO\"]</text></data></report>",
                                  QStringLiteral("preview.fr3")));
        report.setDataSet(rows);
        report.setName(QStringLiteral("一覧"));
    }

private slots:
    void showsAllPagesAndNavigates() {
        Report report;
        fill(report);
        ReportPreview preview(report);
        preview.resize(900, 700);
        preview.show();
        // The window must be on screen before paging and zooming are checked, since both depend on
        // its laid-out size.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.pageCount(), 3);
        QCOMPARE(preview.currentPage(), 1);
        preview.goToPage(3);
        QCOMPARE(preview.currentPage(), 3);
        preview.goToPage(2);
        QCOMPARE(preview.currentPage(), 2);
        // A page number past the end goes to the last page, here 3.
        preview.goToPage(99);
        QCOMPARE(preview.currentPage(), 3);
        // The step to page 1 matters for the next key too: from there Page Down must reach 2.
        QTest::keyClick(&preview, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), 1);
        QTest::keyClick(&preview, Qt::Key_PageDown);
        QCOMPARE(preview.currentPage(), 2);
    }

    void zoomsWithinItsLimits() {
        Report report;
        fill(report);
        ReportPreview preview(report);
        preview.resize(900, 700);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const double start = preview.zoom();
        preview.zoomIn();
        QVERIFY(preview.zoom() > start);
        // Requests outside the range 0.1 to 5.0 are held at its ends: 100 becomes 5.0 and 0
        // becomes 0.1.
        preview.setZoom(100);
        QCOMPARE(preview.zoom(), 5.0);
        preview.setZoom(0);
        QCOMPARE(preview.zoom(), 0.1);
        preview.fitPage();
        QVERIFY(preview.zoom() < 1.0);
        // The zoom must have left the lower limit that setZoom(0) put it at.
        preview.fitWidth();
        QVERIFY(preview.zoom() > 0.1);
    }

    void savesPdfCsvAndTextUnderTheReportsName() {
        QTemporaryDir dir;
        Report report;
        fill(report);
        ReportPreview preview(report);
        preview.setSaveFolder(dir.path());
        QStringList suggested;
        // Accepts the suggested path unchanged and notes its file name, so the files land in the
        // temporary folder.
        preview.setFileChooser([&](const QString &, const QString &file, const QString &) {
            suggested << QFileInfo(file).fileName();
            return file;
        });
        QVERIFY(preview.savePdf());
        QVERIFY(preview.saveCsv());
        QVERIFY(preview.saveText());
        QCOMPARE(suggested, QStringList({QStringLiteral("一覧.pdf"), QStringLiteral("一覧.csv"),
                                         QStringLiteral("一覧.txt")}));
        // QFileInfo gives size 0 for a missing file, so this proves that the file exists and has
        // content.
        for (const QString &name : suggested)
            QVERIFY(QFileInfo(QDir(dir.path()).filePath(name)).size() > 0);
    }

    void cancellingTheFileChoiceSavesNothing() {
        Report report;
        fill(report);
        ReportPreview preview(report);
        // An empty path stands for a cancelled dialog; savePdf must then answer false.
        preview.setFileChooser(
            [](const QString &, const QString &, const QString &) { return QString(); });
        QVERIFY(!preview.savePdf());
    }

    void aFailedPrintIsShownAsAnError() {
        vornex::test::ScopedRecordingSink sink;
        Report report;
        fill(report);
        report.setPrinter(QStringLiteral("NoSuchPrinter-vornex"), QString());
        ReportPreview preview(report);
        // Report::print throws for this printer; the preview must turn that into one error message
        // and a false result.
        QVERIFY(!preview.printReport());
        QCOMPARE(sink->shown.size(), 1);
        QCOMPARE(sink->shown[0].kind, MessageKind::Error);
        QVERIFY(sink->shown[0].text.contains(QStringLiteral("NoSuchPrinter-vornex")));
    }

    void nothingInItCanBeEdited() {
        Report report;
        fill(report);
        ReportPreview preview(report);
        // findChildren searches the whole widget tree, so nested editors would be found too.
        QVERIFY(preview.findChildren<QTextEdit *>().isEmpty());
        QVERIFY(preview.findChildren<QPlainTextEdit *>().isEmpty());
        // The one line edit is the page number box.
        for (QLineEdit *edit : preview.findChildren<QLineEdit *>())
            QVERIFY(qobject_cast<QAbstractSpinBox *>(edit->parentWidget()));
    }
};

// Supplies main with the application object that widgets need.
QTEST_MAIN(ReportPreviewTest)
#include "ReportPreviewTest.moc"
