// Paths and names between Qt's texts and the platform layer's UTF-8 strings.
#pragma once

#include <QString>
#include <string>

namespace qv {

inline std::string Std(const QString& s) { return s.toStdString(); }
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace qv
