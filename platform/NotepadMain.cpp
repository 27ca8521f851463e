// tidra_notepad FILE: opens the file in the user's editor and waits for it.
#include "platform/Notepad.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tidra_notepad FILE\n";
        return 2;
    }
    return platform::RunNotepad(argv[1]);
}
