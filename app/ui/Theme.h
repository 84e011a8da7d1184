#pragma once
// The dark look of the window: Fusion with a palette from the program's colours, the "Inter" interface font.

class QApplication;

// Registers the interface font (the file "Inter-Regular.ttf" beside the program, else the system's "Inter")
// and applies the palette, style sheet and font to the whole application.
void ApplyDrawvistaTheme(QApplication &app);
