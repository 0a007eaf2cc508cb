/*
 * Passes the control reference up to TQXControlImpl; neither layer adds state or behaviour.
 */
#include "tqxUserPane.h"

TQXUserPaneBase::TQXUserPaneBase(ControlRef refControl) : TQXControlImpl(refControl) {}

TQXUserPaneBase::~TQXUserPaneBase() = default;

TQXUserPane::TQXUserPane(ControlRef refControl) : TQXUserPaneBase(refControl) {}

TQXUserPane::~TQXUserPane() = default;
