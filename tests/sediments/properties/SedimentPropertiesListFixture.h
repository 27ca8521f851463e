// The record of the property and rate list tests: the 2 x 2 x 3 map (or a
// 3 x 3 one of water everywhere), a step of 300 s and a run of one day.
#pragma once

#include "SedimentPropertiesFixture.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"

#include <gmock/gmock.h>

#include <utility>

namespace tidra::test::sediment {

inline const std::string PropertyBegin = tidra::CutPad("<beginsedimentproperty>", 128);
inline const std::string PropertyEnd = tidra::CutPad("<endsedimentproperty>", 128);
inline const std::string RateBegin = tidra::CutPad("<beginsedimentrate>", 128);
inline const std::string RateEnd = tidra::CutPad("<endsedimentrate>", 128);

// A property block with its name and units.
inline std::string Property(const std::string& name, const std::string& body = "") {
    return Block("NAME : " + name + "\nUNITS : mg/l\n" + body);
}
// A rate block.
inline std::string Rate(const std::string& body) { return "<beginsedimentrate>\n" + body + "<endsedimentrate>\n"; }

class SedimentListFixture : public SedimentFixture {
protected:
    void SetUp() override {
        SedimentFixture::SetUp();
        Grid3D();
        Clock(300.0f, 86400.0);
    }
    // The instance's step and run length from 1 June 2003.
    void Clock(float dt, double run) {
        Me().SedimentDT = dt;
        Me().ActualTime = Date(2003, 6, 1);
        Me().EndTime = Me().ActualTime + run;
    }
    // The 3 x 3 map of three layers, water in every cell.
    void OpenGrid() {
        int stat = 0;
        ModuleMap::KillMap(Map, &stat);
        Map = BuildMap(BathymetryFile::Regular(3, 3, std::vector<float>(9, 2.5f)));
        Me().Size = Map->Size;
        Me().WorkSize = Map->WorkSize;
        Me().ObjMap = Map;
        Me().ObjHorizontalMap = Map->ObjHorizontalMap;
    }
    // Empties both lists, as a new instance has them.
    void ClearLists() {
        SedimentPropertiesObject& r = Me();
        for (SedimentProperty* p = r.FirstProperty; p;) delete std::exchange(p, p->Next);
        for (SedimentRate* p = r.FirstSedimentRate; p;) delete std::exchange(p, p->Next);
        r.FirstProperty = r.LastProperty = nullptr;
        r.FirstSedimentRate = r.LastSedimentRate = nullptr;
        r.PropertiesNumber = r.SedimentRatesNumber = NullInteger;
    }
    void ReadProperties(const std::string& text) {
        OpenData(text);
        Construct_PropertyList(Me(), PropertyBegin, PropertyEnd);
    }
    void ReadLists(const std::string& text) {
        ReadProperties(text);
        Construct_SedimentRateList(Me(), RateBegin, RateEnd);
    }
    // The one property of a one-block file.
    const SedimentProperty& Only(const std::string& block) {
        ClearLists();
        ReadProperties(block);
        EXPECT_EQ(Me().PropertiesNumber, 1);
        return *Me().FirstProperty;
    }
    bool BlockLocked() const { return Record->ObjEnterData->BlockLock; }
    int MapReaders() const { return Map->Header.Readers + Map->ObjHorizontalMap->Header.Readers; }
    std::string UsedKeywords() const { return ReadFile(ModuleEnterData::UsedKeywordLogName()); }
};

// Whether every element of the array over b is value.
template <class T, int Rank>
::testing::AssertionResult AllEqual(const tidra::BoundedArray<T, Rank>& a, const T& value) {
    if (!a.Allocated()) return ::testing::AssertionFailure() << "not allocated";
    for (std::size_t n = 0; n < a.Size(); ++n)
        if (!(a.Data()[n] == value)) return ::testing::AssertionFailure() << "an element is " << a.Data()[n];
    return ::testing::AssertionSuccess();
}

}  // namespace tidra::test::sediment
