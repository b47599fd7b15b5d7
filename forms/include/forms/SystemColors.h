// Colours as the forms write them: 0x00BBGGRR numbers, or system colours 0x800000nn that
// stand for an entry of the desktop's colour scheme.
#pragma once

#include <cstdint>

namespace forms {

using Color = std::uint32_t;

constexpr Color RGB(int red, int green, int blue) {
    return static_cast<Color>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

inline constexpr Color colorBlack = 0x000000;
inline constexpr Color colorRed = 0x0000FF;
inline constexpr Color colorGreen = 0x00FF00;
inline constexpr Color colorYellow = 0x00FFFF;
inline constexpr Color colorBlue = 0xFF0000;
inline constexpr Color colorMagenta = 0xFF00FF;
inline constexpr Color colorCyan = 0xFFFF00;
inline constexpr Color colorWhite = 0xFFFFFF;

inline constexpr Color sysScrollBars = 0x80000000;
inline constexpr Color sysDesktop = 0x80000001;
inline constexpr Color sysActiveTitleBar = 0x80000002;
inline constexpr Color sysInactiveTitleBar = 0x80000003;
inline constexpr Color sysMenuBar = 0x80000004;
inline constexpr Color sysWindowBackground = 0x80000005;
inline constexpr Color sysWindowFrame = 0x80000006;
inline constexpr Color sysMenuText = 0x80000007;
inline constexpr Color sysWindowText = 0x80000008;
inline constexpr Color sysTitleBarText = 0x80000009;
inline constexpr Color sysActiveBorder = 0x8000000A;
inline constexpr Color sysInactiveBorder = 0x8000000B;
inline constexpr Color sysApplicationWorkspace = 0x8000000C;
inline constexpr Color sysHighlight = 0x8000000D;
inline constexpr Color sysHighlightText = 0x8000000E;
inline constexpr Color sysButtonFace = 0x8000000F;
inline constexpr Color sysButtonShadow = 0x80000010;
inline constexpr Color sysGrayText = 0x80000011;
inline constexpr Color sysButtonText = 0x80000012;
inline constexpr Color sysInactiveCaptionText = 0x80000013;
inline constexpr Color sys3DHighlight = 0x80000014;
inline constexpr Color sys3DDarkShadow = 0x80000015;
inline constexpr Color sys3DLight = 0x80000016;
inline constexpr Color sysInfoText = 0x80000017;
inline constexpr Color sysInfoBackground = 0x80000018;

constexpr bool isSystemColor(Color color) {
    return (color & 0xFF000000u) == 0x80000000u;
}

// The 0x00BBGGRR value a colour is drawn with: system colours from the classic desktop
// scheme (an unknown index gives black), others as they are with the top byte cleared.
Color resolveColor(Color color);

}  // namespace forms
