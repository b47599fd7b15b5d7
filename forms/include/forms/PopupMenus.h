// Pop-up menus built item by item and tracked for a command, for code that drives menus by
// handle and command number: CreatePopupMenu, AppendMenu, ModifyMenu, TrackPopupMenu,
// DestroyMenu. Destroying a menu while it is tracked closes it (TrackPopupMenu returns 0).
#pragma once

#include <cstdint>
#include <string>

namespace forms {

// Item flags (added together).
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;
inline constexpr std::uint32_t MF_DEFAULT = 0x1000;
// Tracking flags.
inline constexpr std::uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr std::uint32_t TPM_RETURNCMD = 0x0100;

// Where the pointer is, in pixels: headless, where the operator last pressed a mouse button
// (in the coordinates of the control pressed). True when it could be read.
bool GetCursorPos(std::int32_t& x, std::int32_t& y);
// Records the pointer's position (the operator's input and the renderer call it).
void setCursorPos(std::int32_t x, std::int32_t y);

// A new empty pop-up menu; handles are positive.
std::int32_t CreatePopupMenu();
// Appends an item; with MF_POPUP, idOrSubmenu is the handle of a submenu. False for an
// unknown handle.
bool AppendMenu(std::int32_t menu, std::uint32_t flags, std::int32_t idOrSubmenu,
                const std::string& text = {});
// Replaces the item found by command (or by 0-based position with MF_BYPOSITION).
bool ModifyMenu(std::int32_t menu, std::int32_t position, std::uint32_t flags,
                std::int32_t idOrSubmenu, const std::string& text = {});
// Destroys the menu and its submenus.
bool DestroyMenu(std::int32_t menu);
bool IsMenu(std::int32_t menu);
// Tracks the menu on the UI thread (timers keep running) and returns the chosen command,
// 0 when dismissed, destroyed meanwhile, or the handle is unknown. The choice is judged
// against the menu as it is when it is made: an entry enabled while the menu was open can be
// chosen, one disabled meanwhile cannot.
std::int32_t TrackPopupMenu(std::int32_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                            const std::string& owner = {});

}  // namespace forms
