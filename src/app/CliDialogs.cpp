/*
 * Folds a padded, multi-line text into one line: runs of blanks shrink to one, and each line break
 * becomes "; ".
 */
#include "app/CliDialogs.h"

namespace app {

std::string CliDialogs::Line(const std::string& text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // Blanks before a break are dropped so the separator follows the last word; e.g. "Ok
            // \nDone " gives "Ok; Done".
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty()) line += "; ";
            blank = false;
            continue;
        }
        // Runs of blanks (the texts pad themselves for the window) become one.
        if (c == ' ') {
            if (!blank && !line.empty() && line.back() != ' ') line += ' ';
            blank = true;
            continue;
        }
        blank = false;
        line += c;
    }
    // A text ending in a break would otherwise end with "; ".
    while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
        line.pop_back();
    return line;
}

}  // namespace app
