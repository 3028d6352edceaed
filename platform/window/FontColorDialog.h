#pragma once
// The font dialog of the program: Qt's font chooser with a colour button beside it. It
// offers the screen fonts with their effects (underline, strike-out and the colour); it
// makes no simulated styles, offers no choice of script and lists no vertical ("@") faces.
// The choice is read and written as the 60-byte LOGFONT (LogFontConvert.h).
//
// The chooser is injectable: tests put one that answers at once in place of the dialog.
// UI thread only.

#include <QFont>

#include "platform/Win32Types.h"

class CWnd;

class IFontColorChooser {
public:
    virtual ~IFontColorChooser() = default;
    // Shows the choice initialised with font and colour; true with both updated on OK.
    virtual bool Choose(CWnd* parent, QFont* font, COLORREF* color) = 0;
};

// Borrowed (it outlives its use); null restores the dialog.
void SetFontColorChooser(IFontColorChooser* chooser);

// Runs the chooser (modal) on the record and the colour. On OK the record gets the chosen
// font (its other bytes, the character set among them, are kept), the colour the chosen
// colour, and the answer is true; on cancel both stay as they were.
bool ChooseFontAndColor(CWnd* parent, BYTE* logFont60, COLORREF* color);
