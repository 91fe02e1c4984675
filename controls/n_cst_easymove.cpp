/*
 * Registers n_cst_easymove by name as a non-visual object and passes each move request straight to
 * rt::easyMove.
 */
#include "controls/n_cst_easymove.h"

#include "runtime/core/registry.h"
#include "runtime/ui/environment.h"

RT_REGISTER_CLASS(n_cst_easymove, NonVisual);

n_cst_easymove::n_cst_easymove(rt::Object *parent) : rt::Object(parent) { setClassName(QStringLiteral("n_cst_easymove")); }

void n_cst_easymove::of_easymove(long whandle) { rt::easyMove(whandle); }
