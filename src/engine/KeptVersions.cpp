// Kept versions: files a run would replace or delete are moved aside by a rename on their
// own file system (no copy), into `<target>/.quorvane-versions/<stamp>/<relative path>` or
// into the desktop trash. A file that cannot be moved aside is never deleted or replaced.
// Every move, folder and information file goes through the platform, reached from the
// run's anchored folders, so a link placed at the versions folder or inside it redirects
// nothing.
#include "engine/KeptVersions.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "platform/TrashFolders.h"

namespace qv::engine {

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HHmmss");
const QRegularExpression kStampPattern(
    QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{6})(?:-([2-9]|[1-9]\\d+))?$"));
}  // namespace

QString VersionStamp(const QDateTime& when, int run_of_second) {
  const QString stamp = when.toString(kStampFormat);
  return run_of_second <= 1 ? stamp : stamp + u'-' + QString::number(run_of_second);
}

std::optional<QDateTime> StampTime(const QString& name) {
  const QRegularExpressionMatch match = kStampPattern.match(name);
  if (!match.hasMatch()) return std::nullopt;
  const QDateTime when = QDateTime::fromString(match.captured(1), kStampFormat);
  if (!when.isValid()) return std::nullopt;
  return when;
}

QStringList StampsToPrune(const QStringList& names, const QDateTime& now, int days, int count) {
  // Oldest first: the stamps sort as their moments do, and a second run of a second after
  // the first.
  std::vector<std::pair<QDateTime, QString>> stamps;
  for (const QString& name : names) {
    const std::optional<QDateTime> when = StampTime(name);
    if (when) stamps.emplace_back(*when, name);
  }
  std::sort(stamps.begin(), stamps.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second.size() != b.second.size()) return a.second.size() < b.second.size();
    return a.second < b.second;
  });
  QStringList pruned;
  const qsizetype beyond_count =
      count > 0 ? std::max<qsizetype>(0, qsizetype(stamps.size()) - count) : 0;
  for (qsizetype i = 0; i < qsizetype(stamps.size()); ++i) {
    const bool too_old = days > 0 && stamps[i].first.addDays(days) < now;
    if (i < beyond_count || too_old) pruned.append(stamps[i].second);
  }
  return pruned;
}

QByteArray TrashInfoText(const std::string& original, const QDateTime& when) {
  // The path is stored percent-encoded, byte by byte, its separators kept.
  const QByteArray path = QByteArray::fromStdString(original).toPercentEncoding("/");
  return QByteArrayLiteral("[Trash Info]\nPath=") + path + QByteArrayLiteral("\nDeletionDate=") +
         when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

std::string TrashCandidateName(const std::string& name, int n) {
  if (n <= 1) return name;
  const size_t dot = name.rfind('.');
  const std::string number = "." + std::to_string(n);
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

}  // namespace qv::engine
