// The first start of a newcomer: the database file dialog offers a database with demo data, and
// the demo month is written only into a database without company data.
#include "DatabaseFileDialog.h"

#include "DataModuleFixture.h"
#include "Queries.h"
#include "RecordingMessageSink.h"
#include "Statement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vornex {
namespace {

// Answers the file dialog as soon as it is open: ticks the demo box when asked, names the file.
void answerFileDialog(const QString &file, bool tickDemo, QString *caption) {
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("DemoDataBox"));
        ASSERT_NE(box, nullptr);
        *caption = box->isVisible() ? box->text() : QString();
        box->setChecked(tickDemo);
        dialog->selectFile(file);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept: as the OK button
    });
}

TEST(FirstStart, TheDatabaseDialogOffersDemoData) {
    QTemporaryDir dir;
    DatabaseFileDialog chooser;
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick);
        QString caption;
        answerFileDialog(dir.filePath(QStringLiteral("trial.fdb")), tick, &caption);
        const std::optional<QString> chosen =
            chooser.chooseDatabaseFile(dir.filePath(QStringLiteral("vornex.fdb")));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, dir.filePath(QStringLiteral("trial.fdb")));
        EXPECT_EQ(chooser.demoRequested(), tick);
        EXPECT_EQ(caption, DatabaseFileDialog::demoCaption());
    }
}

int liveReports() {
    db::Statement count(DM->FDConnection1, QStringLiteral("SELECT count(*) FROM T10V"));
    return count.singleValue().toInt();
}

TEST(FirstStart, DemoDataGoesOnlyIntoAnEmptyDatabase) {
    test::TestDataModule t;
    test::ScopedRecordingSink sink;
    EXPECT_TRUE(query::HoldsNoCompanyData());
    EXPECT_TRUE(FillWithDemoData(nullptr, 1));
    EXPECT_FALSE(query::HoldsNoCompanyData());
    const int reports = liveReports();
    EXPECT_GT(reports, 20);
    EXPECT_TRUE(sink->shown.isEmpty());

    // A second time: the data is kept as it is, and the user is told.
    EXPECT_FALSE(FillWithDemoData(nullptr, 1));
    EXPECT_EQ(liveReports(), reports);
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown.first().text,
              QStringLiteral("データが既にあるため、デモデータは作成しません"));
}

} // namespace
} // namespace vornex
