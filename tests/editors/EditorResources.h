// The program's own resources (dialog templates, strings, pictures), read from
// resources/ as the program's build carries them, for the editors' tests.
#pragma once

#include "platform/FileUnits.h"
#include "platform/Resources.h"

#include <string>

namespace tidra::test {

inline platform::HINSTANCE EditorResources() {
    static platform::HINSTANCE instance = [] {
        std::string text;
        for (const char* name : {"bitmaps.res", "dialogs.res", "tidra.res"}) {
            std::string part;
            platform::ReadWholeFile(std::string(TIDRA_RESOURCE_DIR) + "/" + name, part);
            text += part + "\n";
        }
        platform::ResourceModule m = platform::ParseResources(text);
        m.FileName = "editor-tests";
        return platform::RegisterResourceModule(std::move(m));
    }();
    return instance;
}

}  // namespace tidra::test
