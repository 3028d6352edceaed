#pragma once
// Dialog templates defined in code. Each template id of the program maps to a function
// that describes the dialog (size, caption, style) and its controls (id, kind, caption,
// rectangle, style). CDialog::Create and CDialog::DoModal build the window from it, and
// GetDlgItem finds the controls by id.
//
// A dialog class registers its template in its own source file (a static
// DialogTemplateRegistrar next to the class, so it is linked whenever the class is).
// Rectangles are in pixels of the dialog's client area; a control given an empty
// rectangle is laid out by the builder below the previous one, as a person would expect.
// Registration may happen from static initialisers; lookups are UI thread only.

#include <string>
#include <vector>

#include "platform/window/WinDefs.h"

enum CONTROL_KIND {
    CONTROL_STATIC = 0,
    CONTROL_BUTTON,
    CONTROL_CHECK,
    CONTROL_RADIO,
    CONTROL_GROUPBOX,
    CONTROL_EDIT,
    CONTROL_COMBO,
    CONTROL_SLIDER,
    CONTROL_LIST,      // report-style list control
    CONTROL_PROGRESS,
    CONTROL_CUSTOM,    // a plain child window that a member object takes over
};

struct DialogControlTemplate {
    UINT id;
    CONTROL_KIND kind;
    std::string captionUtf8;
    RECT rect;
    DWORD style;
    // Initial items of a combo box, in order (UTF-8).
    std::vector<std::string> itemsUtf8;
};

struct DialogTemplate {
    UINT id = 0;
    std::string captionUtf8;
    int width = 400;
    int height = 300;
    // WS_CHILD for pages hosted inside another window; WS_CAPTION for a system frame.
    DWORD style = WS_POPUP;
    // True when width, height and the control rectangles are in dialog units, as resource
    // templates give them; BuildDialogTemplate turns them into pixels (DluToPixelsX/Y).
    bool dialogUnits = false;
    std::vector<DialogControlTemplate> controls;

    // Builder helpers; each returns *this.
    DialogTemplate& Control(UINT ctrlId, CONTROL_KIND kind, const char* captionUtf8,
                            RECT rect = RECT{0, 0, 0, 0}, DWORD ctrlStyle = 0);
    DialogTemplate& Combo(UINT ctrlId, RECT rect, DWORD ctrlStyle,
                          std::vector<std::string> itemsUtf8);
};

// Dialog units of the 9-point dialog font at 96 dots per inch (base units 6 x 13 pixels):
// x pixels = units * 6 / 4, y pixels = units * 13 / 8.
constexpr int DluToPixelsX(int units) { return (units * 6 + 2) / 4; }
constexpr int DluToPixelsY(int units) { return (units * 13 + 4) / 8; }

typedef void (*DialogTemplateFn)(DialogTemplate& out);

// Any thread (guarded). A second registration of an id replaces the first.
void RegisterDialogTemplate(UINT templateId, DialogTemplateFn fn);
// Fills `out` and lays out controls without a rectangle; false for an unknown id.
bool BuildDialogTemplate(UINT templateId, DialogTemplate& out);
bool HasDialogTemplate(UINT templateId);

struct DialogTemplateRegistrar {
    DialogTemplateRegistrar(UINT templateId, DialogTemplateFn fn) {
        RegisterDialogTemplate(templateId, fn);
    }
};
