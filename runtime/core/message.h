#pragma once
// The message object: how windows pass parameters and answers.

#include "runtime/core/object.h"

#include <QPointer>
#include <QString>

namespace rt {

struct MessageObject {
    QString StringParm;
    QPointer<Object> PowerObjectParm;   // ObjectParm: a control, DataStore or service
    double DoubleParm = 0;
    void clear()
    {
        StringParm.clear();
        PowerObjectParm.clear();
        DoubleParm = 0;
    }
};

MessageObject &message();

} // namespace rt
