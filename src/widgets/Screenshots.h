// Pictures of every page and window for the documentation: with QUORVANE_SCREENSHOTS
// set to a folder, the window face shows each page and window in turn, saves a PNG of
// it there and ends.
#pragma once

#include <QString>

namespace qv::ui {
class TMainSyncForm;
}

namespace qv::widgets {

inline constexpr auto kScreenshotsVariable = "QUORVANE_SCREENSHOTS";
// "WIDTHxHEIGHT": the pictures show the main window at that size (collapsed), and the report
// window at least as large.
inline constexpr auto kScreenshotSizeVariable = "QUORVANE_SCREENSHOT_SIZE";

// The folder named by the variable, or an empty text.
QString ScreenshotFolder();
// Takes the pictures once the program has started, then ends it.
void StartScreenshots(ui::TMainSyncForm& main, const QString& folder);

}  // namespace qv::widgets
