// tidra_batch BATCHFILE: carries out a batch file written by the program.
#include "platform/BatchRunner.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tidra_batch BATCHFILE\n";
        return 2;
    }
    return platform::RunBatchFile(argv[1], std::cin, std::cout);
}
