// The geometry's domain file: GetDomainsFromFile into a fresh domain list.
#include "FuzzSupport.h"

#include "geometry/Geometry.h"

using namespace ModuleGeometry;
using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("domain.dat", data, size);
    RunInput([&] {
        GeometryInstance g;
        tidra::ScopeExit release([&] {
            for (DomainRecord* d = g.FirstDomain; d;) {
                DomainRecord* next = d->Next;
                RemoveDomain(g, d);
                d = next;
            }
        });
        g.DomainFile = path;
        std::string message(128, ' ');
        GetDomainsFromFile(g, message);
    });
    return 0;
}
