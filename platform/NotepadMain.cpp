// tidra_notepad FILE: opens the file in the user's editor and waits for it;
// without one, it opens the file in a text window of its own.
#include "platform/FileUnits.h"
#include "platform/Notepad.h"
#include "platform/NotepadWindow.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tidra_notepad FILE\n";
        return 2;
    }
    const platform::EnvironmentReader environment = platform::ProcessEnvironment();
    if (platform::NotepadCommandAvailable(environment)) return platform::RunNotepad(argv[1]);
    if (auto missing = platform::MissingEditorText(environment)) return platform::RefuseNotepad(*missing, 127);
    return platform::RunNotepadWindow(platform::NativePath(argv[1]));
}
