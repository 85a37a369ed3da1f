#pragma once

class QWidget;

// Keeps a widget out of what assistive technology reads (over AT-SPI on Linux): its
// accessible object reports itself invisible, with no name, description or text, and
// lists no children. For decoration (key caps, redaction bars) and for text that
// must never be spoken, such as a revealed secret.
namespace AccessibilityHiding {

void hide(QWidget *widget);
bool isHidden(const QWidget *widget);

} // namespace AccessibilityHiding
