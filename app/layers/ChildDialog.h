#pragma once
// The create pattern of every child dialog of the main window and its layers: refused while
// one is open; built, its window created under the resource guard; on failure destroyed and
// dropped. `make` may give null (a dialog this program does not have): nothing opens.
// `prepare` runs before the window is created (back pointers, fields the dialog reads in its
// OnInitDialog); `create` makes the window (the template's Create, or a dialog's own).
//
// UI thread only.

#include <memory>

#include "framework/window/core/CZRDllAutolockRes.h"
#include "platform/window/CWnd.h"

template <typename Dialog, typename Make, typename Prepare, typename Create>
bool CreateChildWith(std::unique_ptr<Dialog>& slot, Make make, Prepare prepare, Create create) {
    if (slot) {
        return false;
    }
    std::unique_ptr<Dialog> dialog = make();
    if (!dialog) {
        return false;
    }
    prepare(*dialog);
    {
        CZRDllAutolockRes guard;
        if (!create(*dialog)) {
            dialog->DestroyWindow();
            return false;
        }
    }
    slot = std::move(dialog);
    return true;
}

template <typename Dialog, typename Make, typename Prepare>
bool CreateChild(std::unique_ptr<Dialog>& slot, UINT templateId, CWnd* parent, Make make,
                 Prepare prepare) {
    return CreateChildWith(slot, make, prepare,
                           [&](Dialog& d) { return d.Create(templateId, parent) != FALSE; });
}
