#pragma once

#include "Value.h"

#include <QDateTime>
#include <QString>

namespace vornex::reporting {

// Number and date formats with the meaning Delphi's FormatFloat and FormatDateTime give them on a
// Japanese Windows, which is how the report templates and the screens write them
// ("###,###,##0", "yyyy/mm/dd", "yyyy年mm月dd日").

// FormatFloat. Supported:
// - up to three sections separated by ';': positive; negative (printed without its minus
//   sign); zero. An empty or missing section falls back to the first.
// - '0' digit, always printed; '#' digit, printed only when significant; '.' the decimal point
//   (the first one counts); ',' anywhere in the integer part switches on thousands grouping.
// - text in '...' or "..." and any other character are printed as they are; a literal between
//   digit placeholders is printed only when a digit stands to its left ("000-0000").
// - rounding to the decimals of the format, halves away from zero, from the value's shortest
//   decimal form (so 0.145 with two decimals is 0.15).
// - an empty format gives the general form (shortest text, no grouping). Exponent formats are
//   not supported: 'E' is printed as a literal.
QString FormatFloat(const QString &format, double value);

// FormatDateTime. Supported, case-insensitive outside quotes:
// - y/yy two-digit year, yyy/yyyy four-digit year; m, mm month (minutes right after h or hh);
//   mmm, mmmm month name ("5月"); d, dd day; ddd, dddd day name ("水", "水曜日");
//   ddddd the short date (yyyy/mm/dd); dddddd the long date (yyyy年m月d日);
//   g era initial (R), gg era name (令和), e, ee year of the era;
//   h, hh hour; n, nn minute; s, ss second; z, zzz millisecond; t short time (h:nn),
//   tt long time (h:nn:ss); am/pm, a/p, ampm 12-hour clock markers (午前/午後 for ampm);
//   c the short date and, unless it is midnight, the long time; '/' and ':' the separators.
// - text in '...' or "..." and any other character (年, 月, 日, spaces) are printed as they are.
// - an empty format is "c".
// An invalid date-time gives an empty text.
QString FormatDateTime(const QString &format, const QDateTime &value);

// A value as a report prints it. With a format: numbers through FormatFloat, dates, times and
// timestamps through FormatDateTime, anything else as its text. Without one: whole numbers
// without decimals, other numbers in their shortest form, dates as yyyy/mm/dd, timestamps at
// midnight as their date alone and others as yyyy/mm/dd h:nn:ss. Null prints empty.
QString formatValue(const Value &value, const QString &format = QString());

// Delphi's TDateTime as a number: days since 1899-12-30, the fraction the time of day. Outside
// the years 1 to 9999, or not a number: an invalid QDateTime.
QDateTime dateTimeFromSerial(double serial);

} // namespace vornex::reporting
