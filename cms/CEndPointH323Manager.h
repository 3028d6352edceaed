#pragma once
// The H.323 event sink that the user-call layer carries as its second base. No H.323 stack
// is created in this terminal: the callbacks do nothing, and releasing the stack only acts
// on one that a derived class attached.
//
// In the management-server chain, the destructor, Init and Uninit of the event interface are
// those of the chain itself (CCMSessionTCP::Init and Uninit), so the user-call layer calls
// ReleaseH323 from its own Uninit.
//
// Threads: the callbacks would come from the stack's threads; ReleaseH323 may be called from
// any thread.

#include "framework/runtime/ZRCritSec.h"
#include "platform/Win32Types.h"

// An H.323 protocol stack: the owner stops it before deleting it.
class IZRH323Stack {
public:
    virtual ~IZRH323Stack() = default;
    virtual void Stop() = 0;
};

class IZRH323Event {
public:
    // Twelve event callbacks of the stack, each with the event's data.
    virtual bool OnH323Event00(const void* data, int32_t len) = 0;
    virtual void OnH323Event01(const void* data, int32_t len) = 0;
    virtual void OnH323Event02(const void* data, int32_t len) = 0;
    virtual void OnH323Event03(const void* data, int32_t len) = 0;
    virtual void OnH323Event04(const void* data, int32_t len) = 0;
    virtual void OnH323Event05(const void* data, int32_t len) = 0;
    virtual void OnH323Event06(const void* data, int32_t len) = 0;
    virtual void OnH323Event07(const void* data, int32_t len) = 0;
    virtual void OnH323Event08(const void* data, int32_t len) = 0;
    virtual void OnH323Event09(const void* data, int32_t len) = 0;
    virtual void OnH323Event10(const void* data, int32_t len) = 0;
    virtual void OnH323Event11(const void* data, int32_t len) = 0;
    virtual ~IZRH323Event() = default;
    virtual bool Init() = 0;
    virtual void Uninit() = 0;
};

class CEndPointH323Manager : public IZRH323Event {
public:
    CEndPointH323Manager();
    ~CEndPointH323Manager() override;
    CEndPointH323Manager(const CEndPointH323Manager&) = delete;
    CEndPointH323Manager& operator=(const CEndPointH323Manager&) = delete;

    bool OnH323Event00(const void* data, int32_t len) override;
    void OnH323Event01(const void* data, int32_t len) override;
    void OnH323Event02(const void* data, int32_t len) override;
    void OnH323Event03(const void* data, int32_t len) override;
    void OnH323Event04(const void* data, int32_t len) override;
    void OnH323Event05(const void* data, int32_t len) override;
    void OnH323Event06(const void* data, int32_t len) override;
    void OnH323Event07(const void* data, int32_t len) override;
    void OnH323Event08(const void* data, int32_t len) override;
    void OnH323Event09(const void* data, int32_t len) override;
    void OnH323Event10(const void* data, int32_t len) override;
    void OnH323Event11(const void* data, int32_t len) override;
    bool Init() override;
    void Uninit() override;

    // Under the lock: a held stack is stopped, deleted and forgotten.
    void ReleaseH323();

protected:
    ZRCritSec m_csH323;
    // Owned; null unless a derived class attached a stack.
    IZRH323Stack* m_pH323Stack = nullptr;
};
