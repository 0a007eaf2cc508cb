// The current port's colours and pen, put back when the scope ends, with the
// pen normal meanwhile: what a control or menu changes while it draws itself
// is not left behind for the code that asked it to draw.
#pragma once

#include "platform/Drawing.h"

class SavedDrawingState {
public:
    SavedDrawingState()
    {
        GetForeColor(&m_fore);
        GetBackColor(&m_back);
        GetPenState(&m_pen);
        PenNormal();
    }
    ~SavedDrawingState()
    {
        RGBForeColor(&m_fore);
        RGBBackColor(&m_back);
        SetPenState(&m_pen);
    }
    SavedDrawingState(const SavedDrawingState&) = delete;
    SavedDrawingState& operator=(const SavedDrawingState&) = delete;

private:
    RGBColor m_fore{}, m_back{};
    PenState m_pen{};
};
