#pragma once
// Moved: the shared test support lives in the session.
#include "session/test_support.h"
namespace shelltest = sessiontest;
