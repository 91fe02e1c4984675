/*
 * Turns the object passed when a dialog opens into a kind plus a guarded pointer, and later
 * re-checks that pair, so that a target destroyed or stripped of its graph in the meantime counts
 * as none.
 */
#include "graphs/graph_target.h"

#include "runtime/core/message.h"

namespace graphs {

bool hasGraph(rt::DataWindowControl *dw)
{
    return dw && dw->describe(QStringLiteral("gr_1.type")) == QLatin1String("graph");
}

void takeTarget(rt::Kind &io_passed, QPointer<rt::Graph> &igr_parm, QPointer<rt::DataWindowControl> &idw_parm)
{
    // Reset first, so that a DataWindow without the graph leaves Invalid and two null references,
    // whatever the variables held before.
    io_passed = rt::Kind::Invalid;
    igr_parm.clear();
    idw_parm.clear();
    rt::Object *lgro_hold = rt::message().PowerObjectParm.data();
    if (rt::typeOf(lgro_hold) == rt::Kind::Graph) {
        io_passed = rt::Kind::Graph;
        igr_parm = qobject_cast<rt::Graph *>(lgro_hold);
    } else if (rt::typeOf(lgro_hold) == rt::Kind::DataWindow) {
        auto *dw = rt::DataWindowControl::fromObject(lgro_hold);
        if (hasGraph(dw)) {
            io_passed = rt::Kind::DataWindow;
            idw_parm = dw;
        }
    }
}

rt::Kind liveTarget(rt::Kind io_passed, const QPointer<rt::Graph> &igr_parm,
                    const QPointer<rt::DataWindowControl> &idw_parm)
{
    if (io_passed == rt::Kind::Graph && igr_parm)
        return rt::Kind::Graph;
    if (io_passed == rt::Kind::DataWindow && hasGraph(idw_parm.data()))
        return rt::Kind::DataWindow;
    return rt::Kind::Invalid;
}

} // namespace graphs
