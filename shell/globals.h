#pragma once
// Moved: the session's globals.
#include "session/session.h"
