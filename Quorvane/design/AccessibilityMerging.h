#pragma once

#include <QAccessible>

class QWidget;

// Makes a widget one element for assistive technology (over AT-SPI on Linux): heard by
// its accessible name and description, with the role given, and none of the widgets
// inside it listed. For a drawn row whose parts mean something only together.
namespace AccessibilityMerging {

void merge(QWidget *widget, QAccessible::Role role);

} // namespace AccessibilityMerging
