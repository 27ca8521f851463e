// Stands in for the model program: copies ./nomfich.dat of its working
// directory to ./marker.txt, so a test can see where and with what it ran,
// and ends with the code that a line "STANDIN_EXIT : <code>" there gives (0
// without one); 3 without a nomfich.dat.
#include <fstream>
#include <sstream>
#include <string>

int main() {
    std::ifstream in("nomfich.dat", std::ios::binary);
    if (!in) return 3;
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream out("marker.txt", std::ios::binary);
    out << text.str();
    if (!out) return 4;
    const std::string key = "STANDIN_EXIT : ";
    const auto at = text.str().find(key);
    return at == std::string::npos ? 0 : std::stoi(text.str().substr(at + key.size()));
}
