#include "platform/LocaleFormats.h"

#include <QHash>
#include <algorithm>
#include <vector>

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

namespace {

// A date or time pattern made only of number fields ("M/d/yy", "dd.MM.yyyy", "h:mm:ss AP",
// "HH:mm:ss") and punctuation, compiled once and filled in without the locale's formatter.
// Patterns with anything else (names, quotes, other letters) are not compiled, and a
// compiled pattern is used only after it gave the locale's own texts for a set of samples.
class NumberPattern {
 public:
  // Compiles pattern for dates (fields y, M, d) or times (h, H, m, s, AM/PM).
  void Compile(const QString& pattern, const QLocale& locale, bool time) {
    pattern_ = pattern;
    locale_ = locale;
    usable_ = Parse(pattern, locale, time) && Verified(pattern, locale, time);
  }
  bool CompiledFor(const QString& pattern, const QLocale& locale) const {
    return compiled_ && pattern == pattern_ && locale == locale_;
  }
  void MarkCompiled() { compiled_ = true; }
  bool Usable() const { return usable_; }

  QString FormatDate(const QDate& date) const {
    const int year = date.year();
    QString out;
    out.reserve(24);
    for (const Token& t : tokens_) {
      switch (t.kind) {
        case kLiteral: out += t.text; break;
        case kYear2: AppendDigits(out, year % 100, 2); break;
        case kYear4: AppendDigits(out, year, 4); break;
        case kMonth: AppendDigits(out, date.month(), t.width); break;
        case kDay: AppendDigits(out, date.day(), t.width); break;
        case kMonthName: out += t.names[date.month() - 1]; break;
        case kDayName: out += t.names[date.dayOfWeek() - 1]; break;
        default: break;
      }
    }
    return out;
  }

  QString FormatTime(int hour, int minute, int second) const {
    QString out;
    out.reserve(16);
    for (const Token& t : tokens_) {
      switch (t.kind) {
        case kLiteral: out += t.text; break;
        case kHour12: AppendDigits(out, hour % 12 == 0 ? 12 : hour % 12, t.width); break;
        case kHour24: AppendDigits(out, hour, t.width); break;
        case kMinute: AppendDigits(out, minute, t.width); break;
        case kSecond: AppendDigits(out, second, t.width); break;
        case kAmPm: out += hour < 12 ? t.text : t.pm; break;
        default: break;
      }
    }
    return out;
  }

 private:
  enum Kind {
    kLiteral, kYear2, kYear4, kMonth, kDay, kMonthName, kDayName,
    kHour12, kHour24, kMinute, kSecond, kAmPm
  };
  struct Token {
    Kind kind;
    int width;     // digits at least (1 or 2), 2 or 4 for years
    QString text;  // literal text, or the AM text
    QString pm;
    std::vector<QString> names;  // month names (January first), day names (Monday first)
  };

  static void AppendDigits(QString& out, int value, int width) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out += QLatin1Char('0');
    while (n > 0) out += QLatin1Char(digits[--n]);
  }

  bool Parse(const QString& pattern, const QLocale& locale, bool time) {
    tokens_.clear();
    bool twelve_hours = false;
    for (QChar c : pattern) {
      if (c == u'a' || c == u'A') twelve_hours = true;
    }
    for (qsizetype i = 0; i < pattern.size();) {
      const QChar c = pattern[i];
      qsizetype run = 1;
      while (i + run < pattern.size() && pattern[i + run] == c) ++run;
      const char16_t u = c.unicode();
      Token token{kLiteral, 0, {}, {}, {}};
      if (!time && u == u'y' && (run == 2 || run == 4)) {
        token.kind = run == 2 ? kYear2 : kYear4;
      } else if (!time && (u == u'M' || u == u'd') && run <= 2) {
        token.kind = u == u'M' ? kMonth : kDay;
      } else if (!time && (u == u'M' || u == u'd') && run <= 4) {
        // Names: the locale's own texts for this very field, one per month or weekday.
        const QString field(run, c);
        token.kind = u == u'M' ? kMonthName : kDayName;
        if (u == u'M') {
          for (int m = 1; m <= 12; ++m) token.names.push_back(locale.toString(QDate(2001, m, 1), field));
        } else {
          // 1 January 2001 was a Monday.
          for (int d = 1; d <= 7; ++d) token.names.push_back(locale.toString(QDate(2001, 1, d), field));
        }
      } else if (time && (u == u'h' || u == u'H') && run <= 2) {
        token.kind = u == u'H' || !twelve_hours ? kHour24 : kHour12;
      } else if (time && (u == u'm' || u == u's') && run <= 2) {
        token.kind = u == u'm' ? kMinute : kSecond;
      } else if (time && (u == u'a' || u == u'A') && run == 1) {
        // "A", "a", "AP", "ap" (and mixed): the locale's own texts for this very token.
        qsizetype length = 1;
        if (i + 1 < pattern.size() && (pattern[i + 1] == u'p' || pattern[i + 1] == u'P')) {
          length = 2;
        }
        const QString field = pattern.mid(i, length);
        token.kind = kAmPm;
        token.text = locale.toString(QTime(1, 0), field);
        token.pm = locale.toString(QTime(13, 0), field);
        tokens_.push_back(std::move(token));
        i += length;
        continue;
      } else if (c.isLetter() || u == u'\'' || u == u'\\') {
        return false;  // names, quoted text and other fields: the locale formats them
      } else {
        token.text = QString(run, c);
      }
      token.width = token.kind == kYear2 ? 2 : token.kind == kYear4 ? 4 : static_cast<int>(run);
      if (token.kind == kLiteral && !tokens_.empty() && tokens_.back().kind == kLiteral) {
        tokens_.back().text += token.text;
      } else {
        tokens_.push_back(std::move(token));
      }
      i += run;
    }
    return true;
  }

  bool Verified(const QString& pattern, const QLocale& locale, bool time) const {
    if (time) {
      const int samples[][3] = {{0, 0, 0},   {0, 5, 9},    {1, 2, 3},   {9, 59, 58},
                                {11, 59, 59}, {12, 0, 0},  {12, 34, 56}, {13, 7, 8},
                                {21, 9, 4},  {23, 59, 58}};
      for (const auto& t : samples) {
        if (FormatTime(t[0], t[1], t[2]) != locale.toString(QTime(t[0], t[1], t[2]), pattern))
          return false;
      }
      return true;
    }
    const int samples[][3] = {{1980, 1, 1}, {1999, 12, 31}, {2000, 2, 29}, {2007, 10, 5},
                              {2026, 12, 20}, {2107, 12, 31}, {1000, 3, 4}, {9999, 11, 9}};
    for (const auto& d : samples) {
      const QDate date(d[0], d[1], d[2]);
      if (FormatDate(date) != locale.toString(date, pattern)) return false;
    }
    for (int m = 1; m <= 12; ++m) {
      const QDate date(2003, m, 2 * m);
      if (FormatDate(date) != locale.toString(date, pattern)) return false;
    }
    return true;
  }

  std::vector<Token> tokens_;
  QString pattern_;
  QLocale locale_ = QLocale::c();
  bool compiled_ = false;
  bool usable_ = false;
};

const NumberPattern& PatternFor(NumberPattern& slot, const QString& pattern,
                                const QLocale& locale, bool time) {
  if (!slot.CompiledFor(pattern, locale)) {
    slot.Compile(pattern, locale, time);
    slot.MarkCompiled();
  }
  return slot;
}

}  // namespace

QString FormatShortDate(const LocaleFormats& formats, const QDate& date) {
  thread_local NumberPattern compiled;
  const NumberPattern& fast = PatternFor(compiled, formats.short_date, formats.names, false);
  if (fast.Usable() && date.year() >= 1000 && date.year() <= 9999) {
    return fast.FormatDate(date);
  }
  thread_local FormatCache cache;
  return cache.Get(formats.short_date, formats.names, date.toJulianDay(),
                   [&] { return formats.names.toString(date, formats.short_date); });
}

QString FormatLongTime(const LocaleFormats& formats, const QTime& time) {
  thread_local NumberPattern compiled;
  const NumberPattern& fast = PatternFor(compiled, formats.long_time, formats.names, true);
  if (fast.Usable() && time.isValid()) {
    return fast.FormatTime(time.hour(), time.minute(), time.second());
  }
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

namespace {

// A short date that spells its month ("14 Mar 2026" in the C locale, the locale of
// unattended runs) read with the locale's own names, so that every date the program writes
// reads back. A two-digit year follows the same century rule as the typed dates.
std::optional<QDate> ParseNamedDate(const LocaleFormats& formats, const QString& text) {
  QDate date = formats.names.toDate(text.trimmed(), formats.short_date);
  if (!date.isValid()) return std::nullopt;
  if (!formats.short_date.contains(QStringLiteral("yyyy"))) {
    const int two_digits = date.year() % 100;
    date = QDate(two_digits + (two_digits >= 80 ? 1900 : 2000), date.month(), date.day());
  }
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<QDate> ParseShortDate(const LocaleFormats& formats, const QString& text) {
  // The order of day, month and year as the short date format gives it.
  const qsizetype day_at = formats.short_date.indexOf(QLatin1Char('d'));
  const qsizetype month_at = formats.short_date.indexOf(QLatin1Char('M'));
  const qsizetype year_at = formats.short_date.indexOf(QLatin1Char('y'));
  if (day_at < 0 || month_at < 0 || year_at < 0) return std::nullopt;

  static const QRegularExpression kNonDigits(QStringLiteral("[^0-9]+"));
  const QStringList fields = text.split(kNonDigits, Qt::SkipEmptyParts);
  if (fields.size() != 3) return ParseNamedDate(formats, text);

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
