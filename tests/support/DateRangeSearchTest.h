#pragma once

// The fixture of the date-range searches of saved reports and vouchers (TDateRangeKensakuForm:
// the daily report search, the payment search): the window shown and active on a fresh embedded
// database, its master's search list answered from the test, the range searched with Enter, the
// rows listed as "cell|cell|...". For tests that link the screens and the test database.

#include "DataModuleFixture.h"
#include "DateRangeKensaku.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {

// A search whose master's search list answers `chosen` (empty: nothing chosen).
template <typename Form> class ScriptedSearch : public Form {
public:
    QString chosen;

protected:
    QString ChooseCode(const QString &, const QString &, const QString &) override {
        return chosen;
    }
};

template <typename Form> class DateRangeSearchTest : public ::testing::Test {
protected:
    // Shown and active, as a window the clerk works in: it searches as it is shown.
    void SetUp() override { show(form); }
    static void show(QWidget &window) {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    // Enter in the range's start after setting the range.
    void searchRange(const QDate &from, const QDate &to) {
        form.NSHiduke->setDate(from);
        form.NSHiduke2->setDate(to);
        form.NSHiduke->setFocus();
        QTest::keyClick(form.NSHiduke, Qt::Key_Return);
    }
    // Enter on the second row of the list: the window closes with that row's number in res1.
    void chooseSecondRow() {
        form.DataList->setFocus(); // on the first row
        QTest::keyClick(form.DataList, Qt::Key_Down);
        QTest::keyClick(form.DataList, Qt::Key_Return);
        EXPECT_FALSE(form.isVisible());
    }
    // A new window of the search opens on the range the closed one remembered, searched.
    void expectRemembered(const QDate &from, const QDate &to, int rows) {
        ScriptedSearch<Form> again;
        show(again);
        EXPECT_EQ(again.NSHiduke->date(), from);
        EXPECT_EQ(again.NSHiduke2->date(), to);
        EXPECT_EQ(again.DataModel->rowCount(), rows) << "searched when shown";
    }
    QStringList listed() const {
        QStringList rows;
        for (const QStringList &row : form.DataModel->rows())
            rows << row.join(QLatin1Char('|'));
        return rows;
    }

    TestDataModule t;
    ScopedRecordingSink sink;
    ScriptedSearch<Form> form;
};

} // namespace vornex::test
