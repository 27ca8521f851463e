// tidra_batch BATCHFILE: carries out a batch file written by the program.
// When its output is a file (the transcript of a batch in the background),
// it locks it for as long as it and the models it starts write there, so that
// the program gives the next batch a transcript of its own.
#include "platform/BatchRunner.h"
#include "platform/RunLock.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tidra_batch BATCHFILE\n";
        return 2;
    }
    platform::LockOpenFile(STDOUT_FILENO);
    return platform::RunBatchFile(argv[1], std::cin, std::cout);
}
