/*
 * Holds the current resource handle in one file-local variable; each scope object keeps the value
 * it replaced, so nested scopes must end in reverse order.
 */
#include "framework/window/core/CZRDllAutolockRes.h"

ZRResourceModule g_hResInstance = 0;

namespace {
ZRResourceModule g_hCurrentResource = 0;
}  // namespace

ZRResourceModule ZRGetResourceHandle() { return g_hCurrentResource; }

void ZRSetResourceHandle(ZRResourceModule module) { g_hCurrentResource = module; }

CZRDllAutolockRes::CZRDllAutolockRes() : m_hSaved(g_hCurrentResource) {
    g_hCurrentResource = g_hResInstance;
}

CZRDllAutolockRes::~CZRDllAutolockRes() { g_hCurrentResource = m_hSaved; }
