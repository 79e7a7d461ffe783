/*
 * Compares whole names with wildcard patterns by recursive backtracking; a list is tried pattern
 * by pattern, trimmed, until one fits.
 */
#include "zip/control/NamePattern.h"

namespace qv::zip {

namespace {

bool Match(const QString& name, int n, const QString& pattern, int p) {
  while (p < pattern.size()) {
    const QChar c = pattern[p];
    if (c == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      if (p == pattern.size()) return true;
      // Tries each length for the star, shortest first: with "a*c" and "abc", k = 1 fails on "b"
      // and k = 2 fits.
      for (int k = n; k <= name.size(); ++k) {
        if (Match(name, k, pattern, p)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (c != '?' && c.toCaseFolded() != name[n].toCaseFolded()) return false;
    ++n;
    ++p;
  }
  return n == name.size();
}

}  // namespace

bool MatchesPattern(const QString& name, const QString& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (Match(name, 0, pattern, 0)) return true;
  // "read*.*" fails on "readme" for want of a dot, so "read*" is tried.
  if (pattern.endsWith(".*")) return Match(name, 0, pattern.left(pattern.size() - 2), 0);
  return false;
}

bool MatchesAnyPattern(const QString& name, const QStringList& patterns) {
  bool any = false;
  for (const QString& pattern : patterns) {
    if (pattern.trimmed().isEmpty()) continue;
    any = true;
    if (MatchesPattern(name, pattern.trimmed())) return true;
  }
  // Blank patterns don't count: a list holding nothing else matches every name, like an empty one.
  return !any;
}

}  // namespace qv::zip
