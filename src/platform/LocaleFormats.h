// The user's date, time and number formats, and the texts built from them.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

namespace qv::platform {

// Formats use Qt's pattern letters ("MM/dd/yy", "h:mm:ss AP").
struct LocaleFormats {
  QString short_date = QStringLiteral("MM/dd/yy");
  QString long_time = QStringLiteral("h:mm:ss AP");
  QString thousands_separator = QStringLiteral(",");
  QString decimal_separator = QStringLiteral(".");
  // Gives month and day names and the AM/PM texts when a format asks for them.
  QLocale names = QLocale::c();
};

// The formats of the user's locale (LC_TIME for dates and times, LC_NUMERIC for numbers).
// The long time carries no time zone.
LocaleFormats SystemLocaleFormats();

QString FormatShortDate(const LocaleFormats& formats, const QDate& date);
QString FormatLongTime(const LocaleFormats& formats, const QTime& time);

// A date for the masked date boxes ("99/99/00": two digits, "/", two digits, "/", two
// digits): the short date's fields in its order, each two digits ("12/01/96" for "M/d/yy",
// "01/12/96" for "dd.MM.yyyy", "96/12/01" for "yyyy-MM-dd"), whatever its separators and
// month names. ParseShortDate reads it back.
QString FormatMaskedDate(const LocaleFormats& formats, const QDate& date);

// Reads a date typed in the short date's field order ("12/01/96"); any non-digit separates
// the fields. A two-digit year 80-99 is 1980-1999, 00-79 is 2000-2079. nullopt when the text
// holds no valid date (for instance the blank mask "  /  /  ").
std::optional<QDate> ParseShortDate(const LocaleFormats& formats, const QString& text);

}  // namespace qv::platform
