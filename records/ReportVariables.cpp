/*
 * Answers report template variables by name, CompanyVariable from the settings read through DM and
 * MonthVariable from its arguments alone. Both return nullopt for a name they do not know, which a
 * caller can tell apart from a known name with an empty text. Settings are read anew at each call.
 * RegistrationNumber tidies the stored number before CompanyVariable puts the caption in front.
 */
#include "ReportVariables.h"

#include "DataModule.h"
#include "JapaneseText.h"

#include <QDateTime>
#include <QStringList>

namespace vornex {

std::optional<Value> CompanyVariable(const QString &name) {
    // A new variable needs an entry here and a branch below: without the entry it is answered with
    // nullopt, without the branch with an empty text.
    static const QStringList names = {
        QStringLiteral("Company"),      QStringLiteral("PostNo"),
        QStringLiteral("Address"),      QStringLiteral("TelNo"),
        QStringLiteral("FaxNo"),        QStringLiteral("PosAdd"),
        QStringLiteral("PosAddTel"),    QStringLiteral("TelNoFaxNo"),
        QStringLiteral("furikomisaki"), QStringLiteral("tourokubango"),
        QStringLiteral("Timestamp")};
    // Exact, case-sensitive: "company" is some template's own variable, not ours.
    if (!names.contains(name, Qt::CaseSensitive))
        return std::nullopt;
    // Comes before the DM test because the clock needs no settings.
    if (name == QLatin1String("Timestamp")) {
        return Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    }
    if (!DM)
        return std::nullopt;
    // Only the prefix goes with an empty setting. The branches add the separators themselves and
    // these stay, so TelNoFaxNo with just a fax number begins with an ideographic space.
    auto prefixed = [](const ctl::TextKey &key, const QString &prefix) {
        const QString text = DM->Setting(key);
        return text.isEmpty() ? QString() : prefix + text;
    };
    const QString space = QStringLiteral(" ");
    const QString ideographicSpace = QStringLiteral("\u3000");
    QString text;
    if (name == QLatin1String("Company")) {
        text = DM->Setting(ctl::Company);
    } else if (name == QLatin1String("PostNo")) {
        text = prefixed(ctl::PostNo, QStringLiteral("〒"));
    } else if (name == QLatin1String("Address")) {
        text = DM->Setting(ctl::Address);
    } else if (name == QLatin1String("TelNo")) {
        text = prefixed(ctl::TelNo, QStringLiteral("TEL."));
    } else if (name == QLatin1String("FaxNo")) {
        text = prefixed(ctl::FaxNo, QStringLiteral("FAX."));
    } else if (name == QLatin1String("PosAdd")) {
        text = prefixed(ctl::PostNo, QStringLiteral("〒")) + space + DM->Setting(ctl::Address);
    } else if (name == QLatin1String("PosAddTel")) {
        text = prefixed(ctl::PostNo, QStringLiteral("〒")) + space + DM->Setting(ctl::Address) +
               QStringLiteral("\r\n") + prefixed(ctl::TelNo, QStringLiteral("TEL.")) +
               ideographicSpace + ideographicSpace + prefixed(ctl::FaxNo, QStringLiteral("FAX."));
    } else if (name == QLatin1String("TelNoFaxNo")) {
        text = prefixed(ctl::TelNo, QStringLiteral("TEL.")) + ideographicSpace +
               prefixed(ctl::FaxNo, QStringLiteral("FAX."));
    } else if (name == QLatin1String("furikomisaki")) {
        // No bank settings: nothing, rather than the captions of an empty account.
        const QString bank = DM->Setting(ctl::Ginkou), branch = DM->Setting(ctl::Siten),
                      account = DM->Setting(ctl::Kouzabangou), holder = DM->Setting(ctl::Meigi);
        // Syurui is not part of this test, so that setting alone leaves the text empty; blanks in
        // the other four count as empty too.
        if (!(bank + branch + account + holder).trimmed().isEmpty())
            text = QStringLiteral("振込先：") + bank + space + branch + space +
                   DM->Setting(ctl::Syurui) + ToFullWidth(account) + QStringLiteral("\r\n") +
                   QStringLiteral("口座名義：") + holder;
    } else if (name == QLatin1String("tourokubango")) {
        const QString number = RegistrationNumber(DM->Setting(ctl::Tourokubango));
        text = number.isEmpty() ? QString() : QStringLiteral("登録番号 ") + number;
    }
    return Value(text);
}

QString RegistrationNumber(const QString &stored) {
    // Runs first because the steps below compare with ASCII characters: "t 123" ends as "T123",
    // and "123" gets the letter put in front.
    QString number = ToHalfWidthInput(stored);
    number.remove(u' ');
    // front() needs a non-empty string, and without this return an empty setting would become a
    // lone "T".
    if (number.isEmpty())
        return {};
    if (number.front() == u't')
        number.front() = u'T';
    // The 13 digits alone: the "T" that every registration number begins with.
    if (number.front() != u'T')
        number.prepend(u'T');
    return number;
}

std::optional<Value> MonthVariable(const QString &name, const QString &title, const QDate &month) {
    if (name == QLatin1String("Title"))
        return Value(title);
    // An invalid month gives an empty text, not nullopt.
    if (name == QLatin1String("val1"))
        return Value(month.toString(QStringLiteral("yyyy年MM月")));
    return std::nullopt;
}

} // namespace vornex
