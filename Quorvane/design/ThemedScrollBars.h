#pragma once

class QAbstractScrollArea;

// Scroll bars drawn in the theme's appearance: the platform style takes its colours
// from the application's palette, which stays light in the dark appearance.
namespace ThemedScrollBars {

// Colours both scroll bars of `area` now and again after every change of appearance.
void follow(QAbstractScrollArea *area);

} // namespace ThemedScrollBars
