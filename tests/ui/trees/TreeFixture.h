#pragma once
// A user tree and a device tree as the pane holds them, filled through the session chain's
// dispatcher from lists written byte by byte, with a recording main window and pane.

#include "ui/trees/TreeTestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "peers/CmsWire.h"
#include "platform/window/CMenu.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/CUserTreeCtrl.h"
#include "ui/trees/TreeImages.h"

using cmswire::Buf;

inline std::vector<uint8_t> NamedList(
    const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& entries) {
    Buf b;
    b.U32(static_cast<uint32_t>(entries.size()));
    for (const auto& [id, parent, name] : entries) {
        b.U32(id).U32(parent).U32(static_cast<uint32_t>(name.size())).Str(name);
    }
    return b.b;
}

struct WireDevice {
    uint32_t id, area;
    uint8_t kind;
    std::string name;
    uint8_t online = 0;
};
inline std::vector<uint8_t> DeviceList(const std::vector<WireDevice>& devices) {
    Buf b;
    b.U32(static_cast<uint32_t>(devices.size()));
    for (const WireDevice& d : devices) {
        // 48-byte head: vtdu, id, area, u32, f64, f64, u32, u32, u8, online, name length,
        // kind, u32; then the name.
        b.U32(0).U32(d.id).U32(d.area).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(d.online);
        b.U8(static_cast<uint8_t>(d.name.size())).U8(d.kind).U32(0).Str(d.name);
    }
    return b.b;
}

struct WireChannel {
    uint32_t id, device;
    uint8_t kind, type;
    std::string name;
};
inline std::vector<uint8_t> ChannelList(const std::vector<WireChannel>& channels) {
    Buf b;
    b.U32(static_cast<uint32_t>(channels.size()));
    for (const WireChannel& c : channels) {
        // 40-byte head: id, device, f64, f64, three u32, number, kind, type, name length.
        b.U32(c.id).U32(c.device).F64(0).F64(0).U32(0).U32(0).U32(0);
        b.U8(0).U8(c.kind).U8(c.type).U8(static_cast<uint8_t>(c.name.size())).Str(c.name);
    }
    return b.b;
}

inline cmswire::User WireUser(uint32_t terminalId, uint32_t userId, uint32_t groupId,
                              const std::string& name, uint8_t type = 1) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = userId;
    u.groupId = groupId;
    u.name = name;
    u.account = "a" + std::to_string(userId);
    u.ip = 0x0A000001 + terminalId;
    u.userType = type;
    return u;
}

inline std::vector<uint8_t> UserList(const std::vector<cmswire::User>& users) {
    Buf b;
    b.U32(static_cast<uint32_t>(users.size()));
    for (const auto& u : users) {
        const auto r = cmswire::UserFull(u);
        b.Bytes(r.data(), r.size());
    }
    return b.b;
}

inline std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
    Buf b;
    for (uint32_t v : values) {
        b.U32(v);
    }
    return b.b;
}

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildTreeImageList());
        ASSERT_TRUE(m_parent.Create("", WS_POPUP, RECT{0, 0, 300, 600}, nullptr));
        ASSERT_TRUE(users.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 260, 600},
                                 &m_parent, 1002));
        ASSERT_TRUE(nodes.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 260, 600},
                                 &m_parent, 1001));
        users.Attach(&host, &pane);
        nodes.Attach(&host, &pane);
        chain.userTree = &users;
        chain.nodeTree = &nodes;
        chain.SetOwn(1, 1000);
    }
    void TearDown() override {
        chain.userTree = nullptr;
        chain.nodeTree = nullptr;
    }

    // The items below a parent (null: the root) as "text" strings in order.
    template <typename Tree>
    std::vector<std::string> Children(Tree& tree, HTREEITEM parent) {
        std::vector<std::string> out;
        for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c != nullptr;
             c = tree.GetNextSiblingItem(c)) {
            out.push_back(tree.GetItemText(c));
        }
        return out;
    }
    // The prepared context menu of an item (kept until the next call); null when none.
    CMenu* Prepare(CNavTreeCtrl& tree, HTREEITEM item) {
        CMenu* sub = nullptr;
        m_menu = std::make_unique<CMenu>();
        return tree.PrepareMenu(item, *m_menu, &sub) ? sub : nullptr;
    }
    int Image(CTreeCtrl& tree, HTREEITEM item) {
        int image = -1, selected = -1;
        tree.GetItemImage(item, image, selected);
        return image;
    }

    TreeTestChain chain;
    RecordingNavHost host{&chain};
    RecordingPane pane;
    CUserTreeCtrl users;
    CNodeTreeCtrl nodes;

private:
    std::unique_ptr<CMenu> m_menu;
    CWnd m_parent;
};
