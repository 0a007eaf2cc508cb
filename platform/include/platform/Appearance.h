// The theme: text colours, theme fonts, Unicode text boxes and the focus
// ring that controls draw with. Toolkit code draws labels the way controls
// do through these calls.
#pragma once

#include "platform/CFBase.h"
#include "platform/Text.h"

typedef SInt16 ThemeTextColor;
inline constexpr ThemeTextColor kThemeTextColorDialogActive = 1;
inline constexpr ThemeTextColor kThemeTextColorDialogInactive = 2;
inline constexpr ThemeTextColor kThemeTextColorPushButtonActive = 12;
inline constexpr ThemeTextColor kThemeTextColorPushButtonInactive = 13;
inline constexpr ThemeTextColor kThemeTextColorPushButtonPressed = 14;
inline constexpr ThemeTextColor kThemeTextColorBevelButtonActive = 15;
inline constexpr ThemeTextColor kThemeTextColorBevelButtonInactive = 16;
inline constexpr ThemeTextColor kThemeTextColorBevelButtonPressed = 17;
inline constexpr ThemeTextColor kThemeTextColorPopupButtonActive = 18;
inline constexpr ThemeTextColor kThemeTextColorPopupButtonInactive = 19;
inline constexpr ThemeTextColor kThemeTextColorPopupButtonPressed = 20;

inline constexpr OSStatus themeInvalidColorErr = -30560;

// The colour does not depend on depth or device here; both are accepted
// for the callers' sake. themeInvalidColorErr for an unknown colour.
OSStatus GetThemeTextColor(ThemeTextColor inColor, SInt16 inDepth, Boolean inColorDev, RGBColor* outColor);
// Makes the colour the current port's foreground colour.
OSStatus SetThemeTextColor(ThemeTextColor inColor, SInt16 inDepth, Boolean inColorDev);

typedef UInt16 ThemeFontID;
inline constexpr ThemeFontID kThemeSystemFont = 0;           // 12 px
inline constexpr ThemeFontID kThemeSmallSystemFont = 1;      // 10 px
inline constexpr ThemeFontID kThemeSmallEmphasizedSystemFont = 2;  // 10 px bold
inline constexpr ThemeFontID kThemeViewsFont = 3;            // 12 px
inline constexpr ThemeFontID kThemeEmphasizedSystemFont = 4; // 12 px bold
inline constexpr ThemeFontID kThemeApplicationFont = 5;      // 12 px
inline constexpr ThemeFontID kThemeLabelFont = 6;            // 10 px
inline constexpr ThemeFontID kThemeCurrentPortFont = 200;    // the port's font, size and style

typedef UInt32 ThemeDrawState;
inline constexpr ThemeDrawState kThemeStateInactive = 0;
inline constexpr ThemeDrawState kThemeStateActive = 1;
inline constexpr ThemeDrawState kThemeStatePressed = 2;

// Justification of text in a box.
inline constexpr SInt16 teFlushDefault = 0;
inline constexpr SInt16 teCenter = 1;
inline constexpr SInt16 teFlushRight = -1;
inline constexpr SInt16 teFlushLeft = -2;

// Draws the string in the current port's foreground colour and transfer
// mode, in the box (clipped to it): lines break at line feeds and returns,
// and with inWrapToWidth also between words that do not fit. The first line's
// top is the box's top; lines are centred, flushed left or right by inJust.
// inState is accepted for the callers' sake; the colour is the port's, which
// SetThemeTextColor sets. inContext must be null.
OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState inState, Boolean inWrapToWidth,
                          const Rect* inBoundingBox, SInt16 inJust, void* inContext);
// Width (h) and height (v) the string needs; with inWrapToWidth ioBounds->h
// is the width to wrap at on input. outBaseline (may be null) receives the
// distance from the box's top down to the first line's baseline.
OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState inState,
                                Boolean inWrapToWidth, Point* ioBounds, SInt16* outBaseline);

// The keyboard focus ring: a two-pixel ring just outside the rectangle in
// the theme's focus colour; with inHasFocus false the ring's area is erased
// to the port's background colour.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus);
