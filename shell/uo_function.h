#pragma once
// Moved: the utility object lives in the session.
#include "session/uo_function.h"
