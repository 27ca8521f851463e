// What a model run adds to the particle data file reader: the box files and
// the water-property check; the origins' sub-models start in their own sources.
#include "particles/ParticleInternal.h"

#include "foundation/Text.h"
#include "transport/BoxDif.h"
#include "waterproperties/WaterProperties.h"

#include <string>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

void StartBox(LagrangianObject& Me, ModuleBoxDif::BoxDifObject*& Box, const std::string& File, int* STAT) {
    ModuleBoxDif::StartBoxDif(Box, Box, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap, Me.ObjHorizontalMap,
                              Me.ObjHorizontalGrid, std::nullopt, Trim(File), std::nullopt, nullptr, nullptr,
                              std::nullopt, STAT);
}

bool PropertyExists(LagrangianObject& Me, const std::string& Name, int* STAT) {
    return ModuleWaterProperties::WaterPropertyExists(Me.ObjWaterProperties, Name, STAT);
}

}  // namespace

const OriginModelSteps& ModelOriginSteps() {
    static const OriginModelSteps steps{.StartBox = &StartBox,
                                        .WaterPropertyExists = &PropertyExists,
                                        .ConstructParticWQM = &ConstructParticWQM,
                                        .ConstructParticOil = &ConstructParticOil};
    return steps;
}

}  // namespace ModuleLagrangian
