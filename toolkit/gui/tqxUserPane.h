// Layers for custom-drawn panes: a pane's class handles its own draw, hit
// test and track events through the handler of TQXControlImpl.
#pragma once

#include "tqxControlBase.h"

class TQXUserPaneBase : public TQXControlImpl {
public:
    explicit TQXUserPaneBase(ControlRef refControl);
    ~TQXUserPaneBase() override;
};

class TQXUserPane : public TQXUserPaneBase {
public:
    explicit TQXUserPane(ControlRef refControl);
    ~TQXUserPane() override;
};
