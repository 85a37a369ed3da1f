#pragma once

// Which field of the panel has the keyboard focus.
enum class PanelFocus { search, palette };
