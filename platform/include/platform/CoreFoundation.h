// The platform's object, string, URL and bundle services.
#pragma once

#include "platform/CFBase.h"
#include "platform/CFString.h"
#include "platform/CFURL.h"
#include "platform/CFBundle.h"
