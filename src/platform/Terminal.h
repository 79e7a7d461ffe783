// The terminal of standard error: whether there is one (the unattended run then shows its
// countdown and progress there), how wide it is, and the one progress line that overwrites
// itself.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qv::platform {

bool StandardErrorIsTerminal();

// Columns of the terminal on standard error (COLUMNS, else 80, when it does not say).
int TerminalColumns();

// Writes the line over the one shown before, cut to the terminal's width.
void ShowProgressLine(const QString& text);
// Ends a progress line that is shown, so what follows starts on a line of its own.
void EndProgressLine();
// Whether an unattended run shows its progress line (it then stands in for the title echo).
void SetProgressLineInUse(bool on);
bool ProgressLineInUse();

// Asks a yes/no question on the controlling terminal and waits for the answer typed there
// (the key "y" or "n" alone; "yes" or "no" and Enter where the terminal cannot hand over
// single keys): true for yes. nullopt when no terminal can answer (none at all,
// or the process runs in the background of one) or when it is closed before an answer;
// the caller then takes its fixed answer. `interrupted` is polled while waiting: when it
// says true (Ctrl+C pressed again) the answer is yes.
std::optional<bool> AskOnTerminal(const QString& question,
                                  const std::function<bool()>& interrupted);

}  // namespace qv::platform
