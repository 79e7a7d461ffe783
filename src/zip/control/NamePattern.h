// Name patterns of listings and tests: "*" any run of characters, "?" one character, matched
// without regard to case; "*.*" matches every name, and a pattern ending in ".*" also matches
// the name without that extension.
#pragma once

#include <QString>
#include <QStringList>

namespace qv::zip {

bool MatchesPattern(const QString& name, const QString& pattern);
// True when patterns is empty or name matches one of them.
bool MatchesAnyPattern(const QString& name, const QStringList& patterns);

}  // namespace qv::zip
