// The headers that most test programs include, compiled once for all of
// them (tests/CMakeLists.txt). Only headers that change rarely belong here:
// a change to one of them rebuilds every test.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/Arrays.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "support/TestSupport.h"
