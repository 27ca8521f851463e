// Stands in for the model program: copies ./nomfich.dat of its working
// directory to ./marker.txt and appends it to ./ran.txt, so a test can see
// where, with what and in what order it ran, and ends with the code that a
// line "STANDIN_EXIT : <code>" there gives (0 without one; a negative code
// -N ends it by signal N); 3 without a nomfich.dat.
#include <csignal>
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
    std::ofstream ran("ran.txt", std::ios::binary | std::ios::app);
    ran << text.str();
    if (!out || !ran) return 4;
    const std::string key = "STANDIN_EXIT : ";
    const auto at = text.str().find(key);
    const int code = at == std::string::npos ? 0 : std::stoi(text.str().substr(at + key.size()));
    if (code < 0) {
        out.close();
        ran.close();
        std::signal(-code, SIG_DFL);
        std::raise(-code);
    }
    return code;
}
