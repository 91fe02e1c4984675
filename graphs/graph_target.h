#pragma once
// The target of the graph dialogs, taken from the open parameter: a graph
// control, or a DataWindow control whose DataWindow holds the graph object
// "gr_1". Anything else, no parameter included, leaves the dialog without a
// target; it then changes nothing.

#include "runtime/core/object.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/graph/graph.h"

#include <QPointer>

namespace graphs {

// Fills the three instance variables of a graph dialog from
// Message.PowerObjectParm: io_passed is Graph or DataWindow with the
// matching reference set, else Invalid with both null.
void takeTarget(rt::Kind &io_passed, QPointer<rt::Graph> &igr_parm, QPointer<rt::DataWindowControl> &idw_parm);

// The kind a dialog may still act on: the kind taken, as long as the
// target lives and (for a DataWindow) still holds "gr_1"; else Invalid.
rt::Kind liveTarget(rt::Kind io_passed, const QPointer<rt::Graph> &igr_parm,
                    const QPointer<rt::DataWindowControl> &idw_parm);

// Whether a DataWindow holds the graph object "gr_1".
bool hasGraph(rt::DataWindowControl *dw);

} // namespace graphs
