#include "platform/LocaleFormats.h"

#include <QHash>
#include <algorithm>

#include <QRegularExpression>
#include <QStringList>

namespace qv::platform {
namespace {

// Qt's long time format ends with the time zone ("h:mm:ss AP t"); the program's time texts
// carry none.
QString WithoutTimeZone(QString format) {
  static const QRegularExpression kZone(QStringLiteral("\\s*\\bt+\\b\\s*"));
  format.replace(kZone, QStringLiteral(" "));
  return format.trimmed();
}

}  // namespace

LocaleFormats SystemLocaleFormats() {
  const QLocale system = QLocale::system();
  LocaleFormats formats;
  formats.short_date = system.dateFormat(QLocale::ShortFormat);
  formats.long_time = WithoutTimeZone(system.timeFormat(QLocale::LongFormat));
  formats.thousands_separator = system.groupSeparator();
  formats.decimal_separator = system.decimalPoint();
  formats.names = system;
  return formats;
}

namespace {

// A run formats the times of many thousand files, most dates and many times alike, and
// the locale's formatter parses its pattern anew for every call: remember the texts.
class FormatCache {
 public:
  template <typename Make>
  QString Get(const QString& pattern, const QLocale& locale, qint64 key, Make make) {
    if (pattern != pattern_ || !(locale == locale_)) {
      pattern_ = pattern;
      locale_ = locale;
      texts_.clear();
    }
    const auto found = texts_.constFind(key);
    if (found != texts_.constEnd()) return *found;
    if (texts_.size() >= kMaxTexts) texts_.clear();
    const QString text = make();
    texts_.insert(key, text);
    return text;
  }

 private:
  static constexpr qsizetype kMaxTexts = 1 << 16;
  QString pattern_;
  QLocale locale_ = QLocale::c();
  QHash<qint64, QString> texts_;
};

}  // namespace

QString FormatShortDate(const LocaleFormats& formats, const QDate& date) {
  thread_local FormatCache cache;
  return cache.Get(formats.short_date, formats.names, date.toJulianDay(),
                   [&] { return formats.names.toString(date, formats.short_date); });
}

QString FormatLongTime(const LocaleFormats& formats, const QTime& time) {
  thread_local FormatCache cache;
  return cache.Get(formats.long_time, formats.names, time.msecsSinceStartOfDay(),
                   [&] { return formats.names.toString(time, formats.long_time); });
}

QString FormatMaskedDate(const LocaleFormats& formats, const QDate& date) {
  struct Field {
    qsizetype at;
    int value;
  };
  Field fields[] = {
      {formats.short_date.indexOf(QLatin1Char('d')), date.day()},
      {formats.short_date.indexOf(QLatin1Char('M')), date.month()},
      {formats.short_date.indexOf(QLatin1Char('y')), date.year() % 100},
  };
  // A format without one of the fields keeps the month/day/year order.
  for (int i = 0; i < 3; ++i) {
    if (fields[i].at < 0) fields[i].at = 1000 + (i == 0 ? 1 : i == 1 ? 0 : 2);
  }
  std::sort(std::begin(fields), std::end(fields),
            [](const Field& a, const Field& b) { return a.at < b.at; });
  return QStringLiteral("%1/%2/%3")
      .arg(fields[0].value, 2, 10, QLatin1Char('0'))
      .arg(fields[1].value, 2, 10, QLatin1Char('0'))
      .arg(fields[2].value, 2, 10, QLatin1Char('0'));
}

std::optional<QDate> ParseShortDate(const LocaleFormats& formats, const QString& text) {
  // The order of day, month and year as the short date format gives it.
  const qsizetype day_at = formats.short_date.indexOf(QLatin1Char('d'));
  const qsizetype month_at = formats.short_date.indexOf(QLatin1Char('M'));
  const qsizetype year_at = formats.short_date.indexOf(QLatin1Char('y'));
  if (day_at < 0 || month_at < 0 || year_at < 0) return std::nullopt;

  static const QRegularExpression kNonDigits(QStringLiteral("[^0-9]+"));
  const QStringList fields = text.split(kNonDigits, Qt::SkipEmptyParts);
  if (fields.size() != 3) return std::nullopt;

  auto field_for = [&](qsizetype at) {
    int rank = 0;
    for (qsizetype other : {day_at, month_at, year_at}) rank += other < at ? 1 : 0;
    return fields[rank];
  };
  const QString year_text = field_for(year_at);
  int year = year_text.toInt();
  if (year_text.size() <= 2) year += year >= 80 ? 1900 : 2000;
  const QDate date(year, field_for(month_at).toInt(), field_for(day_at).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace qv::platform
