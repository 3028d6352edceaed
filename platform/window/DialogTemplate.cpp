/*
 * Maps numeric ids to functions that describe dialogs, and turns such a description into final
 * pixel geometry. Registration stores a function pointer under a mutex. Building looks the pointer
 * up, runs it on a freshly reset template, converts dialog units to pixels and then stacks the
 * controls that came without a rectangle. The conversion has to come first, because the stacking
 * works with pixel margins and heights.
 */
#include "platform/window/DialogTemplate.h"

#include <map>
#include <mutex>

namespace {

struct TemplateRegistry {
    std::mutex mutex;
    std::map<UINT, DialogTemplateFn> fns;
};

TemplateRegistry& Registry() {
    // Built on first use, so static initialisers of other source files can register in any order,
    // and never deleted, so it outlives static destruction.
    static auto* r = new TemplateRegistry;
    return *r;
}

int DefaultHeight(CONTROL_KIND kind) {
    switch (kind) {
    case CONTROL_LIST: return 120;
    case CONTROL_GROUPBOX: return 60;
    case CONTROL_EDIT: return 24;
    case CONTROL_COMBO: return 24;
    case CONTROL_SLIDER: return 22;
    case CONTROL_PROGRESS: return 16;
    default: return 22;
    }
}

}  // namespace

DialogTemplate& DialogTemplate::Control(UINT ctrlId, CONTROL_KIND kind, const char* captionUtf8,
                                        RECT rect, DWORD ctrlStyle) {
    controls.push_back(
        DialogControlTemplate{ctrlId, kind, captionUtf8 ? captionUtf8 : "", rect, ctrlStyle, {}});
    return *this;
}

DialogTemplate& DialogTemplate::Combo(UINT ctrlId, RECT rect, DWORD ctrlStyle,
                                      std::vector<std::string> itemsUtf8) {
    controls.push_back(
        DialogControlTemplate{ctrlId, CONTROL_COMBO, "", rect, ctrlStyle, std::move(itemsUtf8)});
    return *this;
}

void RegisterDialogTemplate(UINT templateId, DialogTemplateFn fn) {
    TemplateRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.fns[templateId] = fn;
}

bool HasDialogTemplate(UINT templateId) {
    TemplateRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.fns.count(templateId) != 0;
}

bool BuildDialogTemplate(UINT templateId, DialogTemplate& out) {
    DialogTemplateFn fn = nullptr;
    {
        TemplateRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.fns.find(templateId);
        // A null function counts as unknown here, and out is left untouched.
        if (it == r.fns.end() || !it->second) {
            return false;
        }
        // The pointer is copied so that fn runs after the lock is released; a function that
        // registers or looks up a template would otherwise deadlock on this non-recursive mutex.
        fn = it->second;
    }
    out = DialogTemplate();
    out.id = templateId;
    fn(out);
    // Set again because fn receives the whole template and may have changed the id.
    out.id = templateId;
    if (out.dialogUnits) {
        out.width = DluToPixelsX(out.width);
        out.height = DluToPixelsY(out.height);
        for (auto& c : out.controls) {
            c.rect = RECT{DluToPixelsX(c.rect.left), DluToPixelsY(c.rect.top),
                          DluToPixelsX(c.rect.right), DluToPixelsY(c.rect.bottom)};
        }
        // The rectangles are pixels now, and a flag left set would invite a second scaling.
        out.dialogUnits = false;
    }
    // Controls without geometry stack top-down under the previous one, full width.
    const int margin = 10;
    const int gap = 6;
    int y = margin;
    for (auto& c : out.controls) {
        bool empty = c.rect.right <= c.rect.left || c.rect.bottom <= c.rect.top;
        if (empty) {
            int h = DefaultHeight(c.kind);
            // In a dialog 400 wide, a first edit gets left 10, top 10, right 390, bottom 34, and
            // the next control starts at 40. The max keeps at least one pixel of width in very
            // narrow dialogs.
            c.rect = RECT{margin, y, std::max(out.width - margin, margin + 1), y + h};
        }
        // Controls with their own rectangle push y down too, but it never moves back up.
        y = std::max<int>(y, c.rect.bottom + gap);
    }
    return true;
}
