// The continuation switches of a child run's data files. A run inserted
// under another starts every module from the state its father left in its
// final files (the child's file-name list names them); each module reads its
// final file only where its data file says so. These routines switch that on
// in a copied data file, keyword by keyword, and leave every other line as it
// is (its bytes, its line ends, its comments):
//
// - water properties: OLD 1 in every property block (the final file holds
//   every property of the run);
// - turbulence: CONTINUOUS 1 when the vertical model is the column closure,
//   the only model with a final file;
// - particles: OLD 1 in every origin block (the final file holds every
//   origin, with its particles);
// - bottom: CSE_OLD, CSD_OLD and ME_OLD 1 (the final file always holds the
//   critical shears and the erosion constant), WH_OLD and WP_OLD 1 when
//   WAVETENSION is on, and MA_OLD 1 in every property block whose
//   MASS_LIMITATION is on (the masses the final file holds).
//
// A switch already in place (at the file's level, or at a block's own level
// outside its inner blocks) gets the value 1; a missing one is added at the
// head of its block, or before the file's first block. A file that does not
// exist is left missing. A file that cannot be written stops with "Cant write
// file <path>" before anything is changed.
#pragma once

#include <string>

namespace ContinuationSwitches {

void SwitchOnWaterPropertiesContinuation(const std::string& Path);
void SwitchOnTurbulenceContinuation(const std::string& Path);
void SwitchOnParticleContinuation(const std::string& Path);
void SwitchOnBottomContinuation(const std::string& Path);

}  // namespace ContinuationSwitches
