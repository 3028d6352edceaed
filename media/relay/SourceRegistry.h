#pragma once
// The map of a relay registry: id → source, owning each source through a unique_ptr whose
// deleter retires it (the full close a source of that kind needs) before deleting it. The
// registries keep their own locks around it, since their lock sets differ; so a source
// leaves the map only as an owning pointer, and is retired wherever that pointer goes.
//
// Threads: no locking of its own; the registry calls it under its locks.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

template <typename Source, typename Retire>
class SourceRegistry {
public:
    using Owned = std::unique_ptr<Source, Retire>;
    using Map = std::map<uint32_t, Owned>;

    // Takes source under id (source is then null); false when id is in use, and source
    // stays with the caller.
    bool Add(uint32_t id, Owned& source) {
        return source != nullptr && m_Sources.try_emplace(id, std::move(source)).second;
    }
    bool Contains(uint32_t id) const { return m_Sources.count(id) != 0; }
    // Borrowed; valid while the source stays in the map.
    Source* Find(uint32_t id) const {
        auto it = m_Sources.find(id);
        return it != m_Sources.end() ? it->second.get() : nullptr;
    }
    size_t Size() const { return m_Sources.size(); }
    // The source under id, out of the map; null when none.
    Owned Take(uint32_t id) {
        auto it = m_Sources.find(id);
        if (it == m_Sources.end()) {
            return nullptr;
        }
        Owned source = std::move(it->second);
        m_Sources.erase(it);
        return source;
    }
    // Every source, out of the map.
    Map TakeAll() { return std::exchange(m_Sources, Map()); }
    // The upkeep pass: the ids of at most max closed sources (IsClosed), keep called on
    // every other one.
    template <typename Keep>
    std::vector<uint32_t> CollectClosed(size_t max, Keep&& keep) {
        std::vector<uint32_t> closed;
        for (auto& entry : m_Sources) {
            if (entry.second->IsClosed()) {
                if (closed.size() < max) {
                    closed.push_back(entry.first);
                }
            } else {
                keep(*entry.second);
            }
        }
        return closed;
    }
    // f(id, source) for every source.
    template <typename F>
    void ForEach(F&& f) const {
        for (const auto& entry : m_Sources) {
            f(entry.first, *entry.second);
        }
    }

private:
    Map m_Sources;
};
