#include "cms/CEndPointManager.h"

#include <cstring>

namespace {
// Whether the text field, read no further than its own size, contains text.
bool FieldContains(const char* field, size_t fieldSize, const char* text, size_t textLen) {
    const size_t n = strnlen(field, fieldSize);
    return textLen <= n && memmem(field, n, text, textLen) != nullptr;
}
}  // namespace

CEndPointManager::CEndPointManager() = default;
CEndPointManager::~CEndPointManager() = default;

bool CEndPointManager::SetEndPoint(const tag_H323_ENDPOINT_INFO* info) {
    if (!info) {
        return false;
    }
    const DWORD id = info->ID;  // a copy: the record is packed
    ZRAutoLock lock(m_csEndPoints);
    auto it = m_EndPoints.find(id);
    if (it != m_EndPoints.end()) {
        memcpy(it->second.get(), info, sizeof(tag_H323_ENDPOINT_INFO));
        return true;
    }
    m_EndPoints.emplace(id, std::make_unique<tag_H323_ENDPOINT_INFO>(*info));
    m_nEndPoints = m_EndPoints.size();
    return true;
}

tag_H323_ENDPOINT_INFO* CEndPointManager::FindEndPoint(DWORD id) {
    // The lookup itself is locked, since the receive path may insert meanwhile; the record
    // stays where it is until it is removed.
    ZRAutoLock lock(m_csEndPoints);
    auto it = m_EndPoints.find(id);
    return it == m_EndPoints.end() ? nullptr : it->second.get();
}

bool CEndPointManager::FindEndPointByName(const char* text, tag_H323_ENDPOINT_INFO* out) {
    if (!text || !out) {
        return false;
    }
    const size_t textLen = strlen(text);
    ZRAutoLock lock(m_csEndPoints);
    for (const auto& [id, info] : m_EndPoints) {
        if (FieldContains(info->Name, sizeof(info->Name), text, textLen) ||
            FieldContains(info->Address, sizeof(info->Address), text, textLen)) {
            memcpy(out, info.get(), sizeof(tag_H323_ENDPOINT_INFO));
            return true;
        }
    }
    return false;
}

void CEndPointManager::RemoveEndPoint(DWORD id) {
    ZRAutoLock lock(m_csEndPoints);
    m_EndPoints.erase(id);
    m_nEndPoints = m_EndPoints.size();
}

void CEndPointManager::ClearEndPoints() {
    ZRAutoLock lock(m_csEndPoints);
    m_EndPoints.clear();
    m_nEndPoints = 0;
}

size_t CEndPointManager::GetEndPointCount() {
    ZRAutoLock lock(m_csEndPoints);
    return m_nEndPoints;
}
