// The UI layer in one include.
#pragma once

#include "dui/UIBase.h"
#include "dui/UICommonControls.h"
#include "dui/UIContainer.h"
#include "dui/UIControl.h"
#include "dui/UIDefine.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/WindowImplBase.h"
