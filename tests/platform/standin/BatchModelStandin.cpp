// Stands in for the model program: copies ./nomfich.dat of its working
// directory to ./marker.txt, so a test can see where and with what it ran.
#include <fstream>

int main() {
    std::ifstream in("nomfich.dat", std::ios::binary);
    if (!in) return 3;
    std::ofstream out("marker.txt", std::ios::binary);
    out << in.rdbuf();
    return out ? 0 : 4;
}
