#pragma once
// One QApplication for the whole test binary, on the offscreen platform with a small
// screen (500 x 400), so that nothing is shown and window placement meets a screen smaller
// than the window.

#include <QApplication>

namespace qttest {

QApplication& App();

}  // namespace qttest
