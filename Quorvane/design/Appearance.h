#pragma once

// The appearance the windows are drawn in.
enum class Appearance { light, dark };
