#pragma once
// Data-aware controls: a grid over the visible records, the four-button navigator and
// read-only controls bound to one field of the current record. Moving in a grid or a
// navigator moves the set's current record (which sends its after-scroll notification).
// Each class has its own header; this one includes them all.
#include "platform/DBEdit.h"
#include "platform/DBGrid.h"
#include "platform/DBGridModel.h"
#include "platform/DBMemo.h"
#include "platform/DBNavigator.h"
#include "platform/DBText.h"
#include "platform/DataSource.h"
