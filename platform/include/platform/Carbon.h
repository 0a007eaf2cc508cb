// The whole event, window, control, menu and drawing layer.
#pragma once

#include "platform/CGImage.h"
#include "platform/Controls.h"
#include "platform/Cursors.h"
#include "platform/Drawing.h"
#include "platform/Events.h"
#include "platform/Files.h"
#include "platform/Icons.h"
#include "platform/ImageCompression.h"
#include "platform/MacMemory.h"
#include "platform/Menus.h"
#include "platform/Pictures.h"
#include "platform/QDOffscreen.h"
#include "platform/Regions.h"
#include "platform/Windows.h"
