// ModuleLagrangian: the names shared by the result files and the summary of
// the construction.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"

namespace ModuleLagrangian {

using namespace tidra;

std::string GroupName(int GroupID) { return "Group_" + std::to_string(GroupID); }

void PrintConstructionSummary(const LagrangianObject& Me) {
    WriteLine("----------------------- LAGRANGIAN -----------------------");
    WriteEmptyLine();
    WriteLine("Number of Origins : ", Me.nOrigins);
    WriteLine("Number of Groups  : ", Me.nGroups);
    WriteEmptyLine();
    for (int g = 1; g <= Me.nGroups; ++g) {
        WriteLine("GroupID           : ", Me.GroupIDs(g));
        WriteLine("---Number of Orig.: ", Me.nOriginsGroup(g));
        WriteEmptyLine();
    }
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
        WriteLine("Origin            : " + o->Name);
        WriteLine("---Group ID       : ", o->GroupID);
        WriteLine("---Number of Part.: ", o->nParticle);
        WriteLine("---Number of Prop.: ", o->nProperties);
        WriteEmptyLine();
    }
}

}  // namespace ModuleLagrangian
