// The whole event, window, control, menu and drawing layer.
#pragma once

#include "platform/Controls.h"
#include "platform/Drawing.h"
#include "platform/Events.h"
#include "platform/Menus.h"
#include "platform/Regions.h"
#include "platform/Windows.h"
