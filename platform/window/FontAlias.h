#pragma once
// Font faces of the program ("宋体", "黑体", "Arial" ...) on this machine. The Chinese
// Windows faces are aliased to the installed CJK font (WenQuanYi Zen Hei or Noto CJK), so
// that Chinese texts render instead of empty boxes. UI thread only, after the Qt
// application exists.

#include <QString>

// Installs the aliases once (idempotent). CWinApp::Run does this; tests call it.
void InstallFontAliases();
// The installed CJK family the aliases point at, or "" when none is installed.
QString GetCjkFontFamily();
// QFont pixel size for a point size at 96 dots per inch.
inline int PointsToPixels(double points) { return static_cast<int>(points * 96.0 / 72.0 + 0.5); }
