// The look the windows share: the fonts that stand in for the design's fonts and the
// colours of the control model.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

#include "form/Control.h"

namespace qv::widgets {

inline constexpr auto kSansFamily = "DejaVu Sans";
inline constexpr auto kMonoFamily = "DejaVu Sans Mono";
// The design's default size for window text, in points.
inline constexpr int kDefaultPointSize = 8;

// The family to use for a family the model names (the design's fonts are mapped to
// the clear fonts installed with the program; an empty name keeps `fallback`).
QString MapFamily(const QString& family, const QString& fallback);

// The widget font for a model font, starting from the widget's own font for what the
// model leaves open (an empty family, size 0).
QFont ToQFont(const form::Font& font, const QFont& base);
// The model font for a Qt font (the colour is kept from `base`).
form::Font FromQFont(const QFont& font, const form::Font& base);

// An invalid colour for Color::Default.
QColor ToQColor(form::Color color);

// The application font: the clear sans at the design's size.
QFont DefaultFont();

// The program's picture: a source folder passing its files to a target folder.
QPixmap ProgramPixmap(int size);

}  // namespace qv::widgets
