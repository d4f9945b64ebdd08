#pragma once
// The files named on the window program's command line (a desktop passes them when the
// user opens a file with the program): the first sound goes into A1's phase 1 as a drop
// on A1's group would put it there; a module image (.brio) goes to the set opener.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
class TMainForm;
}

namespace app {

// Opens a module image (.brio) in the window; false when it was not opened (the opener
// has said why).
using OpenSetFn = std::function<bool(ui::TMainForm& form, const std::string& path)>;

// Whether the path names a module image (.brio, in any case).
bool IsSetFile(const std::string& path);

// Takes the arguments that are left after Qt has taken its own (program name excluded).
// Every argument that is not used is named on err in one Czech line with the reason, and
// in the window's status bar.
// Returns how many files were handed on (a sound that its loader then refuses counts: the
// loader has said why in the window).
// One line on err ("brioprog: " and the text) and the text in the window's status bar.
void ReportLeftOut(ui::TMainForm& form, std::ostream& err, std::string text);

int OpenStartFiles(ui::TMainForm& form, const std::vector<std::string>& args,
                   const OpenSetFn& openSet, std::ostream& err);

}  // namespace app
