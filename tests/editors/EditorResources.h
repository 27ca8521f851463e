// The program's own resources (dialog templates, strings, pictures), read from
// resources/ as the program's build carries them, for the editors' tests.
#pragma once

#include "platform/Resources.h"

namespace tidra::test {

platform::HINSTANCE EditorResources();

}  // namespace tidra::test
