// ModuleWaterProperties: the routines of the step that the module keeps to
// itself: the time-step update of the properties' intervals, the writers of
// each step (results file, time series, statistics) and the steps of the
// father-to-son update of one property.
#pragma once

#include "waterproperties/WaterPropertiesRecords.h"

#include <string_view>

namespace ModuleWaterProperties {

// Asks the clock for its time-step ratio and its variable-time-step switch (on
// every call); with the switch on every property's DTInterval becomes the
// ratio. A failing query is a fatal report.
void TimeStepActualization(WaterPropertiesHandle WaterPropertiesID);

// The instant fields of the properties whose output is due at ActualTime: one
// time record ("CotaCentro", the instant, "Density") numbered by the first due
// property, then each due property's concentration. Failures stop.
void OutPut_Results_HDF(WaterPropertiesHandle WaterPropertiesID);
// One column of the time series per property that asks for it, in list order.
void OutPut_TimeSeries(WaterPropertiesHandle WaterPropertiesID);
// The concentration of every property with statistics handed to its
// statistic (by layers first, where the statistic is by layers). Failures are
// fatal reports.
void OutPut_Statistics(WaterPropertiesHandle WaterPropertiesID);

// The steps of ActualizeSubModelProperties for one son property and the
// father property of the same name. Failures are fatal reports.
// First call only: whether the son interpolates in time, the layer
// correspondence, the two father instants and the storage of the two fields.
void ConstructTimeInterpolation(WaterPropertiesInstance& Son, WaterProperty& SonProperty,
                                WaterPropertiesInstance& Father, const WaterProperty& FatherProperty);
// The father's concentration onto the son grid as the newest father field.
void ReadNextOrInitialField(WaterPropertiesInstance& Son, WaterProperty& SonProperty,
                            WaterPropertiesInstance& Father, const WaterProperty& FatherProperty, bool FirstTime);
// The father values at the son's time written into the open cells: same
// layer count, and every layer of a column under a one-layer father.
void ActualizeSubModelValues(WaterPropertiesInstance& Son, WaterProperty& SonProperty, bool FirstTime);
void ActualizeSon3DFather2D(WaterPropertiesInstance& Son, WaterProperty& SonProperty, bool FirstTime);
// The weight of the newest father field at the son's time: 0 at
// PreviousFatherTime, 1 at NextFatherTime (from 4-byte differences); 1 on the
// first call, without time interpolation and while no previous father time
// exists. A clock that gives no time is a fatal report of ClockText.
float FatherTimeWeight(WaterPropertiesInstance& Son, const WaterProperty& SonProperty, bool FirstTime,
                       std::string_view ClockText);

}  // namespace ModuleWaterProperties
