#pragma once
// Data-aware controls: a grid over the visible records, the four-button navigator and
// read-only controls bound to one field of the current record. Moving in a grid or a
// navigator moves the set's current record (which sends its after-scroll notification).
// Each class has its own header; this one includes them all.
#include "controls/DBEdit.h"
#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/DBMemo.h"
#include "controls/DBNavigator.h"
#include "controls/DBText.h"
#include "controls/DataSource.h"
