#include "ui/dialogs/CDialogWebMgr.h"

#include "framework/window/core/CZRDllAutolockRes.h"

CDialogWebMgr::~CDialogWebMgr() = default;

bool CDialogWebMgr::OpenWeb(DWORD deviceId, DWORD key, DWORD mode) {
    if (deviceId == 0) {
        return false;
    }
    CloseWeb(deviceId, key);
    if (!m_Factory) {
        return false;
    }
    std::unique_ptr<IWebPage> page;
    {
        CZRDllAutolockRes guard;
        page = m_Factory(deviceId, key, mode);
    }
    if (!page) {
        return false;
    }
    m_Pages.push_back(PagePtr(page.release()));
    return true;
}

IWebPage* CDialogWebMgr::FindWeb(DWORD deviceId, DWORD key) const {
    for (const auto& page : m_Pages) {
        if (page->GetDeviceId() == deviceId && page->GetKey() == key) {
            return page.get();
        }
    }
    return nullptr;
}

void CDialogWebMgr::NavigateWeb(DWORD deviceId, const char* objectId) {
    if (objectId == nullptr || objectId[0] == 0) {
        return;
    }
    if (IWebPage* page = FindWeb(deviceId, 0)) {
        page->NavigateObject(objectId);
    }
}

void CDialogWebMgr::CloseWeb(DWORD deviceId, DWORD key) {
    for (auto it = m_Pages.begin(); it != m_Pages.end(); ++it) {
        if ((*it)->GetDeviceId() == deviceId && (*it)->GetKey() == key) {
            // Out of the list first: a page may call back here from its own close.
            PagePtr page = std::move(*it);
            m_Pages.erase(it);
            page->DestroyPage();
            return;
        }
    }
}

void CDialogWebMgr::CloseAllWeb() {
    std::list<PagePtr> pages;
    pages.swap(m_Pages);
    for (auto& page : pages) {
        page->DestroyPage();
        // At once: the main window's teardown may run after the event loop has ended, when a
        // deferred delete would never come, and a page's browser must go before the
        // application does.
        delete page.release();
    }
}
