/*
 * Drains a file in 4 KB reads until one returns zero bytes, and separately cuts decoded bytes into
 * lines.
 */
#include "settings/SmallTextFile.h"

#include "platform/Platform.h"
#include "platform/QtText.h"

namespace qv::settings {

std::optional<QByteArray> ReadSmallFile(platform::Platform& fs, const QString& path) {
  auto reader = fs.OpenForRead(Std(path), platform::Follow::kYes);
  if (!reader) return std::nullopt;
  QByteArray data;
  char buf[4096];
  for (;;) {
    const auto got = reader.value->Read(buf, sizeof buf);
    // A failure part-way drops what was already read.
    if (!got) return std::nullopt;
    if (got.value == 0) break;
    data.append(buf, got.value);
  }
  return data;
}

QStringList TextLines(const QByteArray& data) {
  QStringList lines = QString::fromUtf8(data).split('\n');
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // "a\n" splits into "a" and an empty piece, dropped here; empty data gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace qv::settings
