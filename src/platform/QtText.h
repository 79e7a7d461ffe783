// Paths and names between Qt's texts and the platform layer's byte strings.
//
// A file system name is a string of bytes and need not be UTF-8. The engine holds names in
// QString, so the conversion must be reversible: Q() decodes UTF-8 and keeps every byte that is
// not part of valid UTF-8 as a lone surrogate U+DC80+byte; Std() encodes UTF-8 and turns each
// such surrogate back into its byte. A path built from listed names therefore reaches the
// system call as the bytes the listing gave.
//
// DisplayText() is for people only: the window, the logs and the report lists. It shows a kept
// byte as \xNN and control characters escaped, so no name can split a line. Never convert a
// display text back into a path.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace qv {

// Bytes (as listed or typed) to text; every byte sequence round-trips through Std().
QString Q(std::string_view bytes);
inline QString Q(const std::string& bytes) { return Q(std::string_view(bytes)); }
inline QString Q(const char* bytes) { return Q(std::string_view(bytes ? bytes : "")); }
inline QString Q(const QByteArray& bytes) {
  return Q(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Text to bytes; a kept byte goes back as itself. A lone surrogate that does not stand for a
// byte (only typed text can hold one) becomes U+FFFD.
std::string Std(const QString& text);
inline QByteArray StdBytes(const QString& text) { return QByteArray::fromStdString(Std(text)); }

// The folder with one trailing separator ("/" stays "/", an empty text stays empty), as
// platform::WithTrailingSeparator makes it, without the round trip through bytes.
QString WithSeparator(const QString& folder);

// The text shown for a name or a path: kept bytes as \xNN, control characters as \n, \t, \r
// or \xNN, and U+0085, U+2028 and U+2029 (which some readers take as line ends) as \u0085,
// \u2028 and \u2029. Everything else, a backslash included, is shown as it is.
QString DisplayText(const QString& text);

// DisplayText() in upper case (folder titles and the log's From/To lines); the escapes stay
// as they are, and a kept byte is never taken for a letter.
QString UpperDisplayText(const QString& text);

}  // namespace qv
