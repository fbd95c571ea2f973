#pragma once

// The variables every report template may ask for about the company that prints it, answered
// from the control store: "Company", "PostNo", "Address", "TelNo", "FaxNo", "PosAdd",
// "PosAddTel", "TelNoFaxNo", "furikomisaki", "tourokubango", "Timestamp". Windows and the
// batch command's documents answer them alike.

#include "Value.h"

#include <QDate>
#include <QString>

#include <optional>

namespace vornex {

// The value of company variable `name` (compared case-sensitively: "company" is some template's
// own variable); nothing for any other name, and for every name but "Timestamp" while no data
// module is installed. A setting left empty gives an empty text without its prefix
// ("〒", "TEL.", "FAX."); "furikomisaki" is empty while no bank setting is made;
// "tourokubango" is "登録番号 " and the RegistrationNumber.
std::optional<Value> CompanyVariable(const QString &name);

// The qualified-invoice registration number as tools read it: "T" and the digits in ASCII
// (full-width characters and blanks of the setting dropped, a missing "T" put in front); empty
// for an empty setting.
QString RegistrationNumber(const QString &stored);

// The variables of a monthly list: "Title" = `title`, "val1" = `month` as "2024年05月";
// nothing for any other name.
std::optional<Value> MonthVariable(const QString &name, const QString &title, const QDate &month);

} // namespace vornex
