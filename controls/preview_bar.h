#pragma once
// The font scale and preview zoom of a preview bar (w_preview and
// uo_report): the scale field em_1 with its two step buttons, and the zoom
// list ddlb_1 of "NN%" entries.

#include <QString>

namespace rt {
class DataWindowControl;
class DropDownListBox;
class EditMask;
} // namespace rt

namespace controls {

// The scale typed in the field (100 when empty; under 50 the field shows 50),
// set as the DataWindow's font zoom unless it draws a graph. Without a
// DataWindow only the field is corrected.
void applyFontScale(rt::EditMask *em_1, rt::DataWindowControl *dw);

// The field one step further (from 100 when empty, at most 999: it holds
// three digits); the caller applies it.
void stepFontScale(rt::EditMask *em_1, int step);

// The preview zoom of a pick from the zoom list ("75%"); a pick without a
// number changes nothing.
void applyPreviewZoom(const QString &pick, rt::DataWindowControl *dw);

// The zoom typed into the zoom list, as the edit ends: a percentage ("150%")
// is the preview zoom, as a pick is; any other text is refused with a beep
// and the list shows the zoom in force again. Without a DataWindow nothing.
void takeTypedZoom(rt::DropDownListBox *ddlb_1, rt::DataWindowControl *dw);

} // namespace controls
