/*
 * Keeps pop-up menus in a table from integer handle to a list of items, and shows one by turning
 * it into a tree of entries for the Application. Submenus are stored as handles and are looked up
 * afresh each time the tree is built. The table, the handle counter and the cursor position are
 * shared by all callers.
 */
#include "forms/PopupMenus.h"

#include <map>
#include <vector>

#include "forms/Application.h"

namespace forms {
namespace {

struct Item {
    std::uint32_t flags = 0;
    std::int32_t idOrSubmenu = 0;
    std::string text;
};

std::map<std::int32_t, std::vector<Item>>& menus() {
    static std::map<std::int32_t, std::vector<Item>> table;
    return table;
}
std::int32_t gNextMenu = 1;
std::int32_t gCursorX = 0;
std::int32_t gCursorY = 0;

// Builds the entries of a menu and, through its handle, of each submenu. An unknown handle gives
// an empty list, and so does a depth beyond 16, which ends the recursion for a menu that contains
// itself.
std::vector<PopupEntry> entriesOf(std::int32_t menu, int depth) {
    std::vector<PopupEntry> entries;
    const auto found = menus().find(menu);
    if (found == menus().end() || depth > 16) {
        return entries;
    }
    for (const Item& item : found->second) {
        PopupEntry entry;
        entry.caption = item.text;
        entry.separator = (item.flags & MF_SEPARATOR) != 0;
        entry.enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
        entry.checked = (item.flags & MF_CHECKED) != 0;
        entry.isDefault = (item.flags & MF_DEFAULT) != 0;
        if (item.flags & MF_POPUP) {
            entry.submenu = entriesOf(item.idOrSubmenu, depth + 1);
        } else if (!entry.separator) {
            entry.command = item.idOrSubmenu;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

bool GetCursorPos(std::int32_t& x, std::int32_t& y) {
    x = gCursorX;
    y = gCursorY;
    return true;
}

void setCursorPos(std::int32_t x, std::int32_t y) {
    gCursorX = x;
    gCursorY = y;
}

std::int32_t CreatePopupMenu() {
    const std::int32_t handle = gNextMenu++;
    menus()[handle];
    return handle;
}

bool AppendMenu(std::int32_t menu, std::uint32_t flags, std::int32_t idOrSubmenu,
                const std::string& text) {
    const auto found = menus().find(menu);
    if (found == menus().end()) {
        return false;
    }
    found->second.push_back(Item{flags, idOrSubmenu, text});
    return true;
}

// With MF_BYPOSITION, position is a zero-based index, and the flag is stripped before the item is
// stored. Otherwise it is a command id, and the first entry of this menu that has it is replaced;
// separators and submenus are passed over.
bool ModifyMenu(std::int32_t menu, std::int32_t position, std::uint32_t flags,
                std::int32_t idOrSubmenu, const std::string& text) {
    const auto found = menus().find(menu);
    if (found == menus().end()) {
        return false;
    }
    auto& items = found->second;
    if (flags & MF_BYPOSITION) {
        if (position < 0 || position >= static_cast<std::int32_t>(items.size())) {
            return false;
        }
        items[static_cast<std::size_t>(position)] = Item{flags & ~MF_BYPOSITION, idOrSubmenu, text};
        return true;
    }
    for (Item& item : items) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.idOrSubmenu == position) {
            item = Item{flags, idOrSubmenu, text};
            return true;
        }
    }
    return false;
}

bool DestroyMenu(std::int32_t menu) {
    const auto found = menus().find(menu);
    if (found == menus().end()) {
        return false;
    }
    // The items are copied because erasing the menu destroys them. Erasing before the recursion
    // also lets a menu that contains itself end, as the inner call no longer finds it.
    const std::vector<Item> items = found->second;
    menus().erase(found);
    for (const Item& item : items) {
        if (item.flags & MF_POPUP) {
            DestroyMenu(item.idOrSubmenu);
        }
    }
    return true;
}

bool IsMenu(std::int32_t menu) {
    return menus().count(menu) != 0;
}

std::int32_t TrackPopupMenu(std::int32_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            const std::string& owner) {
    if (!IsMenu(menu)) {
        return 0;
    }
    PopupMenuRequest request{owner, entriesOf(menu, 0)};
    // The callbacks look the handle up again, so they reflect a menu changed or destroyed after
    // tracking began.
    return Application::instance().trackPopupMenu(
        request, [menu] { return IsMenu(menu); },
        [menu, owner] {
            return PopupMenuRequest{owner, entriesOf(menu, 0)};
        });
}

}  // namespace forms
