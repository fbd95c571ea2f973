// The program's message boxes as a clerk sees them: Japanese button captions, one Yes button
// for notices, Yes and No for questions, and Esc answering No.
#include "Common.h"
#include "DialogMessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace vornex;

class MessageBoxTest : public QObject {
    Q_OBJECT

private:
    // Runs once the box is up: records its buttons and text, then acts on it.
    void whenShown(std::function<void(QMessageBox *)> act) {
        // A modal box blocks its caller in an event loop of its own, so the action is queued
        // before the box is opened and runs from inside that loop. That is why each test calls
        // whenShown first and the message function second.
        QTimer::singleShot(0, this, [this, act] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The cast gives null both when no modal widget is active and when the active one is
            // not a message box; either way the look is queued again for a later pass of the event
            // loop.
            if (!box) {
                whenShown(act); // not up yet
                return;
            }
            // One test may open several boxes, so the captions of the previous one are dropped
            // first. All recording comes before act, which normally closes the box.
            captions.clear();
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            text = box->text();
            icon = box->icon();
            act(box);
        });
    }

    QStringList captions;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private slots:
    void initTestCase() { setMessageSink(std::make_shared<DialogMessageSink>()); }

    void notices_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("info") << 0 << int(QMessageBox::Information);
        QTest::newRow("error") << 1 << int(QMessageBox::Critical);
        QTest::newRow("warning") << 2 << int(QMessageBox::Warning);
    }

    void notices() {
        QFETCH(int, kind);
        QFETCH(int, icon);
        // Clicking the first button is enough to close the box; the captions check below proves it
        // was also the only one.
        whenShown([](QMessageBox *box) { box->buttons().first()->click(); });
        const QString message = QStringLiteral("保存しました。\n次へ進みます。");
        const int answer = kind == 0   ? ShowInfo(message)
                           : kind == 1 ? ShowError(message)
                                       : ShowWarning(message);
        QCOMPARE(answer, kButtonYes);
        QCOMPARE(captions, QStringList{QStringLiteral("はい(&Y)")});
        QCOMPARE(text, message);
        // The fetched local icon hides the member of the same name, hence this->icon for the
        // recorded one.
        QCOMPARE(int(this->icon), icon);
    }

    void questionAnswersYesOnlyForYes() {
        whenShown([](QMessageBox *box) {
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("はい(&Y)"))
                    b->click();
        });
        QVERIFY(AskYesNo(QStringLiteral("削除しますか？")));
        QCOMPARE(captions, (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));

        whenShown([](QMessageBox *box) {
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("いいえ(&N)"))
                    b->click();
        });
        QVERIFY(!AskYesNo(QStringLiteral("削除しますか？")));

        whenShown([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!AskYesNo(QStringLiteral("閉じますか？")));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
