// The folder of the resources comes from the build, on this file's compile
// line only: a path there would make every file of the program differ from
// clone to clone for the compiler cache.
#include "EditorResources.h"

#include "platform/FileUnits.h"

#include <string>
#include <utility>

namespace tidra::test {

platform::HINSTANCE EditorResources() {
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
