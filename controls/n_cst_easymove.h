#pragma once
// n_cst_easymove: lets the user move a window by dragging anywhere on it.
// Its user creates one instance and calls of_easymove with its own handle
// when the left button goes down on it.

#include "runtime/core/object.h"

class n_cst_easymove : public rt::Object {
    Q_OBJECT
public:
    explicit n_cst_easymove(rt::Object *parent = nullptr);

    // Gives up the mouse capture and starts moving the window whose handle
    // (rt::handle) is whandle, as a press on its title bar would. A number
    // that names no window only gives up the capture.
    void of_easymove(long whandle);
};
