#pragma once

// Whether the clipboard monitor can see changes at all: the program runs on an X11
// display (XWayland included) whose server has the XFIXES extension, through which Qt
// hears of each new clipboard owner. Without it nothing is ever captured.
namespace X11ClipboardMonitoring {

// Asks the GUI application's display; false without one.
bool canSeeChanges();

} // namespace X11ClipboardMonitoring
