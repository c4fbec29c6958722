// The dialog font: the one font every dialog and message box shows its texts
// in. The window backend draws with it (DejaVu Sans, 12 pixels, through Xft),
// and the GDI measures with its metrics, so a text the program measures is as
// wide as the one on the screen. Dialog units are converted with its base
// units, as Windows converts them with a dialog's font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::ui {

// The face and pixel size the window backend draws with.
inline constexpr const char* kDialogFontFace = "DejaVu Sans";
inline constexpr int kDialogFontSize = 12;
// A line of text: ascent and descent.
inline constexpr int kFontHeight = 15;

// The advance of one character, and of a text (the sum: Xft places the glyphs without kerning).
int CharWidth(char16_t c);
int TextWidth(std::u16string_view text);
// The average character width as Windows takes it for the base units: the
// width of "A".."Z" "a".."z", halved per 26 and rounded.
int AverageCharWidth();

// Dialog units to pixels (x: a quarter of the average character width; y: an
// eighth of the font's height), rounded as MapDialogRect rounds.
int DialogUnitsToPixelsX(int du);
int DialogUnitsToPixelsY(int du);

// A text broken into the lines a word-wrapping static shows in `width` pixels:
// at line feeds, and between words where the next word would pass the edge.
// A word wider than the width stands alone on its line.
std::vector<std::u16string> WrapText(std::u16string_view text, int width);

}  // namespace host::ui
