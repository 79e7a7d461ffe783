// What the fault tests compare: snapshots of whole trees (kind and bytes of every entry) and
// the rule that a failed or interrupted run loses nothing: every target file holds its old
// bytes or the source's bytes, never a part of either, and no temporary is left under a name.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <string>

namespace qv::test {

using Snapshot = std::map<QString, QByteArray>;

inline Snapshot Take(const QString& root) {
  Snapshot snap;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = path.mid(root.size() + 1);
    if (info.isSymLink()) {
      snap[rel] = "link:" + QFile::encodeName(info.symLinkTarget());
    } else if (info.isDir()) {
      snap[rel + "/"] = "folder";
    } else {
      QFile f(path);
      snap[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    }
  }
  return snap;
}

// What differs between two snapshots, one line an entry ("" when they are alike).
inline std::string Diff(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [rel, what] : before) {
    const auto it = after.find(rel);
    if (it == after.end()) {
      out += "gone: " + rel.toStdString() + "\n";
    } else if (it->second != what) {
      out += "changed: " + rel.toStdString() + "\n";
    }
  }
  for (const auto& [rel, what] : after) {
    if (!before.count(rel)) out += "new: " + rel.toStdString() + "\n";
  }
  return out;
}

// The files of `target` that break the rule, with the bytes they lost (a file that was in
// the target before and is now neither old nor new counts its old size as lost). A file may
// also hold one of `also_fine` (a source file whose bytes changed during the run).
struct Loss {
  std::string what;
  int64_t bytes = 0;
};
inline Loss Check(const Snapshot& before, const Snapshot& after, const Snapshot& source,
                  const Snapshot& also_fine = {}) {
  Loss loss;
  for (const auto& [rel, bytes] : after) {
    if (QFileInfo(rel).fileName().startsWith(".quorvane-")) {
      loss.what += "temporary left: " + rel.toStdString() + "\n";
      continue;
    }
    if (rel.endsWith('/')) continue;
    const auto old = before.find(rel);
    const auto now = source.find(rel);
    const auto fine = also_fine.find(rel);
    const bool ok = (old != before.end() && old->second == bytes) ||
                    (now != source.end() && now->second == bytes) ||
                    (fine != also_fine.end() && fine->second == bytes);
    if (ok) continue;
    loss.what += "neither old nor new: " + rel.toStdString() + "\n";
    if (old != before.end()) loss.bytes += old->second.size();
  }
  for (const auto& [rel, bytes] : before) {
    if (rel.endsWith('/') || after.count(rel)) continue;
    // A target file may go only where the source has none (deletion of unmatched files).
    if (source.count(rel)) {
      loss.what += "lost: " + rel.toStdString() + "\n";
      loss.bytes += bytes.size();
    }
  }
  return loss;
}

}  // namespace qv::test
