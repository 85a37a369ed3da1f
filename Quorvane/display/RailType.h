#pragma once

// The panel rail a clip belongs to.
enum class RailType { text, code, link, image, file };
