// Icon markups of the main device tree's nodes, shared by the main window and
// the live-preview page.
#pragma once

#define MAINFRM_ICON_ROOT L"{x 4}{i Norvane_Tree.png 1 0}{x 5}"
#define MAINFRM_ICON_GROUP L"{x 4}{i mainfrm_area.png 1 0}{x 5}"
#define MAINFRM_ICON_CAR_UP L"{x 1}{i mainfrm_car_Up.png 1 0}{x 1}"
#define MAINFRM_ICON_CAR_DOWN L"{x 1}{i mainfrm_car_Down.png 1 0}{x 1}"
#define MAINFRM_ICON_CHANNEL_CLOSE L"{x 1}{i mainfrm_channel_Close.png 1 0}{x 1}"
#define MAINFRM_ICON_CHANNEL_OPEN L"{x 1}{i mainfrm_channel_Open.png 1 0}{x 1}"
#define MAINFRM_ICON_CHANNEL_RECORD L"{x 1}{i mainfrm_channel_Record.png 1 0}{x 1}"
// After a talking vehicle's name.
#define MAINFRM_ICON_VOIP L"{x 10}{i mainfrm_tree_voip.png 1 0}{x 5}"
