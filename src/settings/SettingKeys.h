// The keys of QV30.INI that a run can be given on the command line (--set KEY=VALUE): their
// sections, what their values may be, and the checks that turn one --set into a setting.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::settings {

class ProfileFile;

// One setting given for a run: applied over the settings file when it is read, never written.
struct SettingOverride {
  QString section;
  QString key;
  QString value;
};

// Reads "KEY=VALUE" or "Section.KEY=VALUE" (names without regard to case). False, with the
// message that names the key or the value refused in `error`, for a key QV30.INI does not
// have, a name that two sections share given without its section, or a value the key cannot
// hold (a switch takes 0 or 1, a number a whole number in its range).
bool ParseSettingOverride(const QString& text, SettingOverride* setting, QString* error);

// Writes the settings into the file's text in memory, the last one of a key winning.
void ApplySettingOverrides(const QList<SettingOverride>& settings, ProfileFile& ini);

// "[File Options] DeleteUnmatched" for each key that --set takes, in table order.
QStringList SettableKeys();

}  // namespace qv::settings
