// Reading the small text files of the program folder (the password file, the custom text, a log
// shown in the program's own window) through the platform layer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::platform {
class Platform;
}

namespace qv::settings {

// The whole file, or nothing when it cannot be opened or read.
std::optional<QByteArray> ReadSmallFile(platform::Platform& fs, const QString& path);
// The lines of UTF-8 text with CR LF or LF line ends; a last line end adds no empty line.
QStringList TextLines(const QByteArray& data);

}  // namespace qv::settings
