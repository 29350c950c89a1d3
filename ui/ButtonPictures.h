#pragma once
// The pictures of the window's image buttons, drawn in code: 16 x 16 glyphs for 23 x 22
// buttons, each in a normal and a disabled (embossed grey) state.
#include <QIcon>
#include <QImage>

namespace kodrun {

enum class ButtonPicture {
    LoadArchive,      // open folder with an arrow out of it
    SaveArchive,      // diskette
    Refresh,          // two turning arrows
    Connect,          // two computers joined by a cable
    TextToFile,       // page going onto a diskette
    TextToClipboard,  // clipboard with a page
    About,            // question mark in a circle
};

inline constexpr int kButtonWidth = 23;
inline constexpr int kButtonHeight = 22;
inline constexpr int kGlyphSize = 16;

QImage ButtonPictureImage(ButtonPicture picture);  // the normal state
// The disabled state: the glyph's shape in grey with a white shadow one pixel lower right.
QImage DisabledPicture(const QImage& normal);
// Both states, for QIcon::Normal and QIcon::Disabled.
QIcon ButtonPictureIcon(ButtonPicture picture);

}  // namespace kodrun
