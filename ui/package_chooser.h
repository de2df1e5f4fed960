// The package, asked for: a program started from the desktop's menu has no package folder
// of its own (its current folder is the home folder), so the user picks the folder of the
// update package first.
#pragma once

#include <QString>

#include "config/program_texts.h"

namespace ui {

inline constexpr BilingualText kChoosePackageTitle{"Choose the folder of the update package",
                                                   "更新パッケージのフォルダーを選択してください"};

// Where the chooser opens: the user's Downloads folder (as the desktop names it) when it
// exists, since a package comes from the web; else the home folder.
QString PackageChooserStart();

// Shows Qt's folder chooser, the desktop's own where it provides one, titled in the run's
// language. The chosen folder, or an empty string when the user cancelled.
QString ChoosePackageFolder(bool japanese);

}  // namespace ui
