// The UI layer in one include.
//
// What it has: windows (CWindowWnd, WindowImplBase with modal loops, caption
// hit test, rounded regions, maximise to the work area), the paint manager
// (layout on paint, "windowinit", input routing to controls, focus and tab
// order, notifications sync and async, message filters, control timers,
// fonts and text measuring, option groups, default attributes), the dialog
// builder (skin folder or zip archive, Include, builder callbacks), the
// controls Control, Container, VerticalLayout, HorizontalLayout, TabLayout,
// AnimationTabLayout, Label, Text, Button, Option and CheckBox, and the
// render-engine interface every control paints through (headless back end:
// draws nothing, fixed text metrics).
//
// Controls beyond those: Edit, RichEdit, Combo, Progress, Slider, ScrollBar,
// DateTime, List with its header, rows and virtual rows, and the text
// markup of list rows (UIMarkup.h), the device tree list, CWndUI (a hosted
// native window) and CShadowUI (a window's drop shadow).
#pragma once

#include "dui/UIBase.h"
#include "dui/UICommonControls.h"
#include "dui/UIContainer.h"
#include "dui/UIControl.h"
#include "dui/UIDefine.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIInputControls.h"
#include "dui/UIList.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/UIShadow.h"
#include "dui/UITreeList.h"
#include "dui/UIWnd.h"
#include "dui/WindowImplBase.h"
