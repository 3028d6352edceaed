#pragma once
// The device map pages of the monitoring layer: one page per (device, key), opened for a
// device's real-time position (mode 0) or history track (mode 1), navigated once the
// management server named the device's map object, closed by the operator, by the layer or
// by the main window's teardown. The pages are reached through IWebPage so that the manager
// does not depend on the map window; which page window is made is the factory's choice (the
// main window sets CDialogWeb's), and without one no page opens.
//
// UI thread only.

#include <functional>
#include <list>
#include <memory>

#include "platform/Win32Types.h"

class IWebPage {
public:
    virtual ~IWebPage() = default;
    virtual DWORD GetDeviceId() const = 0;
    virtual DWORD GetKey() const = 0;
    // Navigates to the map page of the object id text (as the server sent it, ANSI).
    virtual void NavigateObject(const char* objectId) = 0;
    // Destroys the page's window; the manager deletes the object afterwards.
    virtual void DestroyPage() = 0;
    // How the manager deletes the page. A page that may be closing from inside one of its
    // own handlers (a window's cancel) defers its delete until that handler has returned.
    virtual void DeletePage() { delete this; }
};

class CDialogWebMgr {
public:
    // Makes and creates the page window for (device, key, mode); null when it cannot.
    typedef std::function<std::unique_ptr<IWebPage>(DWORD deviceId, DWORD key, DWORD mode)>
        PageFactory;

    CDialogWebMgr() = default;
    // Frees the list; the main window's teardown has closed the pages before.
    virtual ~CDialogWebMgr();
    CDialogWebMgr(const CDialogWebMgr&) = delete;
    CDialogWebMgr& operator=(const CDialogWebMgr&) = delete;

    void SetPageFactory(PageFactory factory) { m_Factory = std::move(factory); }

    // False for device 0 and when no page could be made. An open page of the same (device,
    // key) is closed first: a repeated open replaces the page.
    bool OpenWeb(DWORD deviceId, DWORD key, DWORD mode);
    IWebPage* FindWeb(DWORD deviceId, DWORD key) const;
    // The page of the device with key 0 navigates to the object; nothing without one or for
    // an empty text.
    void NavigateWeb(DWORD deviceId, const char* objectId);
    void CloseWeb(DWORD deviceId, DWORD key);
    // Destroys and deletes every page at once; not from a page's own handler (the main
    // window's teardown calls it).
    void CloseAllWeb();
    size_t GetCount() const { return m_Pages.size(); }

private:
    struct PageDeleter {
        void operator()(IWebPage* page) const { page->DeletePage(); }
    };
    typedef std::unique_ptr<IWebPage, PageDeleter> PagePtr;

    PageFactory m_Factory;
    std::list<PagePtr> m_Pages;
};
