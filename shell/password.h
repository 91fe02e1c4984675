#pragma once
// Moved: stored passwords live with the users.
#include "users/password.h"
