// The boxes of the screens with a real input method: fcitx5 with Mozc switched on, started by
// run-input-method-test.sh on a virtual display, and keys typed by xdotool as from the keyboard.
// A name box gets what Mozc makes of the keys (proof that it is on); the code, amount and postcode
// boxes get the keys themselves; the kana box gets Mozc's hiragana as half-width katakana.

#include "BaseMst.h"
#include "InputRules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace vornex::test {
namespace {

// Runs `program` with `arguments`, the window's events handled meanwhile; answers its output, or
// nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    while (!process.waitForFinished(20)) {
        QCoreApplication::processEvents();
        if (waited.elapsed() > 15000) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool xdotool(const QStringList &arguments) {
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

// Whether fcitx5 has its input method (Mozc) switched on.
bool mozcOn() {
    return run(QStringLiteral("fcitx5-remote"), {}) == QStringLiteral("2");
}

// Counts the input method's events (a preedit or a commit) that reach a box.
class InputMethodEvents : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::InputMethod) {
            const auto *im = static_cast<QInputMethodEvent *>(event);
            if (!im->commitString().isEmpty() || !im->preeditString().isEmpty())
                ++count;
        }
        return false;
    }
};

TEST(RealInputMethod, MozcStaysOnAndEachBoxGetsWhatItHolds) {
    if (qEnvironmentVariable("VORNEX_INPUT_METHOD") != QLatin1String("fcitx5"))
        GTEST_SKIP() << "needs fcitx5 with Mozc: run through run-input-method-test.sh";

    QWidget window;
    window.setWindowTitle(QStringLiteral("入力テスト"));
    auto *form = new QFormLayout(&window);
    auto *name = new QLineEdit;
    auto *kana = new QLineEdit;
    KeepHalfWidthKana(kana);
    auto *code = new QLineEdit;
    code->setMaxLength(4);
    TBaseMstForm::ImeOff(code);
    auto *amount = new TAmountEdit;
    auto *postcode = new QLineEdit;
    postcode->setInputMask(QStringLiteral("999-9999;_"));
    TBaseMstForm::ImeOff(postcode);
    form->addRow(QStringLiteral("得意先名"), name);
    form->addRow(QStringLiteral("得意先カナ"), kana);
    form->addRow(QStringLiteral("得意先コード"), code);
    form->addRow(QStringLiteral("前月残高"), amount);
    form->addRow(QStringLiteral("〒"), postcode);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                         QString::number(window.winId())}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Mozc's server starts with the first keys it is given: until it answers, keys pass through
    // unconverted. The name box is tried until Mozc converts.
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(mozcOn, 30000)) << "Mozc did not come on";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            name->clear();
            xdotool({QStringLiteral("type"), QStringLiteral("a")});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            return QTest::qWaitFor([&] { return name->text() == QStringLiteral("あ"); }, 2000);
        },
        60000))
        << "Mozc never converted a key";
    name->clear();

    const struct {
        const char *name;
        QLineEdit *box;
        bool wantsInputMethod;
        const char *keys;
        const char *text;
    } cases[] = {
        {"name: Mozc converts the keys", name, true, "yamada", "やまだ"},
        {"kana", kana, true, "yamada", "ﾔﾏﾀﾞ"},
        {"code", code, false, "9001", "9001"},
        {"amount", amount, false, "15000", "15000"},
        {"postcode", postcode, false, "1000001", "100-0001"},
        {"name again: Mozc is still on", name, true, "eki", "やまだえき"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.box->hasFocus(); }));
        InputMethodEvents events;
        c.box->installEventFilter(&events);
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                             QStringLiteral("60"), QString::fromLatin1(c.keys)}));
        // Enter ends Mozc's conversion (the text is committed); in the other boxes it does
        // nothing here.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const QString wanted = QString::fromUtf8(c.text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.box->text() == wanted; }, 20000))
            << c.box->text().toStdString();
        // Mozc stays on for the window, and only the boxes that want it get its text.
        EXPECT_TRUE(mozcOn());
        EXPECT_EQ(events.count > 0, c.wantsInputMethod) << events.count;
        c.box->removeEventFilter(&events);
    }
    EXPECT_EQ(amount->value(), 15000);
}

} // namespace
} // namespace vornex::test
