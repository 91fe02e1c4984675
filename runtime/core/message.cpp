/*
 * Holds the one MessageObject that all callers of message() share.
 */
#include "runtime/core/message.h"

namespace rt {

MessageObject &message()
{
    static MessageObject m;
    return m;
}

} // namespace rt
