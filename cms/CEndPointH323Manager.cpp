/*
 * Supplies do-nothing event callbacks and one shared teardown for an attached stack. Uninit and
 * the destructor both end in ReleaseH323, which clears the pointer, so running both in turn is
 * harmless.
 */
#include "cms/CEndPointH323Manager.h"

CEndPointH323Manager::CEndPointH323Manager() = default;

CEndPointH323Manager::~CEndPointH323Manager() { ReleaseH323(); }

// The only callback with a result; it reports true whatever the event data is.
bool CEndPointH323Manager::OnH323Event00(const void*, int32_t) { return true; }
void CEndPointH323Manager::OnH323Event01(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event02(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event03(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event04(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event05(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event06(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event07(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event08(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event09(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event10(const void*, int32_t) {}
void CEndPointH323Manager::OnH323Event11(const void*, int32_t) {}

bool CEndPointH323Manager::Init() { return true; }

void CEndPointH323Manager::Uninit() { ReleaseH323(); }

void CEndPointH323Manager::ReleaseH323() {
    // The lock covers the test, Stop, the delete and the reset together. Of two threads releasing
    // at once, the second finds null and does nothing, so the stack is deleted once.
    ZRAutoLock lock(m_csH323);
    if (m_pH323Stack) {
        m_pH323Stack->Stop();
        delete m_pH323Stack;
        m_pH323Stack = nullptr;
    }
}
