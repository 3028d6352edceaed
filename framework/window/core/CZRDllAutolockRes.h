#pragma once
// The framework's resource handle: which module dialog resources come from. The program
// points it at its own module (g_hResInstance) while a modeless dialog is created, through a
// CZRDllAutolockRes scope, so that a dialog created from inside a library callback still
// finds the program's templates.

#include <cstdint>

// A module handle; 0 is none.
typedef uintptr_t ZRResourceModule;

// UI thread only.
ZRResourceModule ZRGetResourceHandle();
void ZRSetResourceHandle(ZRResourceModule module);

// The program's own resource module, set at start-up.
extern ZRResourceModule g_hResInstance;

class CZRDllAutolockRes {
public:
    // Saves the current handle and puts g_hResInstance in its place.
    CZRDllAutolockRes();
    // Restores the saved handle, however the scope is left.
    virtual ~CZRDllAutolockRes();
    CZRDllAutolockRes(const CZRDllAutolockRes&) = delete;
    CZRDllAutolockRes& operator=(const CZRDllAutolockRes&) = delete;

private:
    ZRResourceModule m_hSaved;
};
