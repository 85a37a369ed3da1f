#pragma once

// Why the palette offers no transforms for the selected clip.
enum class PaletteBlock {
    protectedClip, // the clip is masked (a guarded secret)
    image,         // the clip is shown as an image or as files
};
