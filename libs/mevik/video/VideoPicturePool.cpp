#include "libs/mevik/video/VideoPicturePool.h"

#include <mutex>
#include <new>
#include <vector>

struct CVideoPicturePool::Shared {
    std::mutex lock;
    // Guarded by lock.
    std::vector<CVideoPicture*> spare;  // owned
    bool closed = false;
};

// Gives a picture back to its pool (or frees it when the pool is gone or full). Holds the
// pool's shared state, so a picture may outlive the pool's owner.
struct CVideoPicturePool::GiveBack {
    std::shared_ptr<Shared> shared;
    void operator()(CVideoPicture* picture) const {
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            if (!shared->closed && shared->spare.size() < CVideoPicturePool::kKeep) {
                shared->spare.push_back(picture);
                return;
            }
        }
        delete picture;
    }
};

CVideoPicturePool::CVideoPicturePool() : m_shared(std::make_shared<Shared>()) {
    m_shared->spare.reserve(kKeep);
}

CVideoPicturePool::~CVideoPicturePool() {
    std::vector<CVideoPicture*> spare;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->closed = true;
        spare.swap(m_shared->spare);
    }
    for (CVideoPicture* p : spare) delete p;
}

std::shared_ptr<CVideoPicture> CVideoPicturePool::Take(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    CVideoPicture* picture = nullptr;
    CVideoPicture* other = nullptr;  // a spare of another size: freed outside the lock
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        if (!m_shared->spare.empty()) {
            CVideoPicture* p = m_shared->spare.back();
            m_shared->spare.pop_back();
            if (p->pixels.size() == bytes) {
                picture = p;
            } else {
                other = p;
            }
        }
    }
    delete other;
    if (picture == nullptr) {
        picture = new (std::nothrow) CVideoPicture;
        if (picture == nullptr) return nullptr;
        try {
            picture->pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            delete picture;
            return nullptr;
        }
    }
    picture->nWidth = width;
    picture->nHeight = height;
    picture->nStride = width * 4;
    picture->rcTarget = RECT{0, 0, 0, 0};
    picture->bFill = false;
    try {
        return std::shared_ptr<CVideoPicture>(picture, GiveBack{m_shared});
    } catch (const std::bad_alloc&) {
        // The deleter has already given the picture back.
        return nullptr;
    }
}

size_t CVideoPicturePool::GetSpareCount() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->spare.size();
}
