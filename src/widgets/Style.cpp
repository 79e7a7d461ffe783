#include "widgets/Style.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace qv::widgets {

QString MapFamily(const QString& family, const QString& fallback) {
  if (family.isEmpty()) return fallback;
  // Fixed-pitch fonts of the design become the monospaced sans, the proportional ones
  // the sans; a family installed under its own name is kept.
  static const QHash<QString, QString> kMapped = {
      {"courier new", kMonoFamily},        {"courier", kMonoFamily}, {"fixedsys", kMonoFamily},
      {"ms sans serif", kSansFamily},      {"arial", kSansFamily},   {"system", kSansFamily},
      {"times new roman", "DejaVu Serif"},
  };
  return kMapped.value(family.toLower(), family);
}

QFont ToQFont(const form::Font& font, const QFont& base) {
  QFont out = base;
  out.setFamily(MapFamily(font.family, base.family()));
  if (font.size > 0) out.setPointSize(font.size);
  // A model font that names a family is whole; one that only adds weight or slant keeps
  // the rest of the layout's font.
  const bool whole = !font.family.isEmpty();
  out.setBold(font.bold || (!whole && base.bold()));
  out.setItalic(font.italic || (!whole && base.italic()));
  return out;
}

form::Font FromQFont(const QFont& font, const form::Font& base) {
  form::Font out = base;
  out.family = font.family();
  out.size = font.pointSize() > 0 ? font.pointSize() : base.size;
  out.bold = font.bold();
  out.italic = font.italic();
  return out;
}

QColor ToQColor(form::Color color) {
  switch (color) {
    case form::Color::Default:
      return {};
    case form::Color::Black:
      return Qt::black;
    case form::Color::Red:
      return Qt::red;
    case form::Color::Blue:
      return Qt::blue;
    case form::Color::Green:
      return QColor(0, 128, 0);
    case form::Color::Gray:
      return Qt::gray;
    case form::Color::Maroon:
      return QColor(128, 0, 0);
    case form::Color::Navy:
      return QColor(0, 0, 128);
    case form::Color::White:
      return Qt::white;
  }
  return {};
}

QFont DefaultFont() {
  QFont font(kSansFamily);
  font.setPointSize(kDefaultPointSize);
  return font;
}

QPixmap ProgramPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 32.0;
  p.scale(s, s);
  // Two folders, the source behind and the target in front, and the arrow between them.
  p.setPen(QPen(QColor(90, 60, 0), 1));
  p.setBrush(QColor(240, 200, 80));
  p.drawRoundedRect(QRectF(2, 4, 18, 13), 2, 2);
  p.setBrush(QColor(250, 220, 110));
  p.drawRoundedRect(QRectF(12, 15, 18, 13), 2, 2);
  QPainterPath arrow;
  arrow.moveTo(6, 20);
  arrow.lineTo(6, 26);
  arrow.lineTo(10, 26);
  p.setPen(QPen(QColor(200, 0, 0), 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  p.setBrush(QColor(200, 0, 0));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(10, 22.5), QPointF(10, 29.5), QPointF(14, 26)}));
  return pixmap;
}

}  // namespace qv::widgets
