// The test programs' precompiled header: the common one and GoogleTest.
#pragma once

#include "cmake/pch/common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
