// ModuleWaterProperties: the water-quality rate blocks of the data file, read
// into the instance's rate list.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"

#include <memory>
#include <new>

namespace ModuleWaterProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleWaterProperties";

// The code is text, not a number, because one of the stops uses "03a".
std::string RateIDStop(std::string_view code) {
    return std::string("Subroutine Construct_WqRateID; Module ModuleWaterProperties. ERR").append(code).append(".");
}

// One property of the pair: its name from the keyword, which the global
// property list must know; its identifier from that list.
void ReadRateProperty(ED::EnterDataHandle file, int fromBlock, std::string_view keyword, std::string_view unknownLine,
                      PropertyID& property) {
    int found = 0;
    int stat = 0;
    // No default is given, so a missing keyword leaves found at 0 and stops with 05, while a
    // failed read stops with 01.
    ED::GetData(property.Name, TextWidth, file, found, {.SearchType = fromBlock, .Keyword = keyword, .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(RateIDStop("01"));
    if (found == 0) Stop(RateIDStop("05"));
    int id = 0;
    // The identifier is stored only once the name is known; an unknown name is reported with its
    // keyword before the stop.
    if (!ModuleGlobalData::CheckPropertyName(property.Name, &id)) {
        WriteEmptyLine();
        WriteLine(unknownLine);
        ModuleGlobalData::NameRefusedPropertyName(keyword, property.Name);
        Stop(RateIDStop("04"));
    }
    property.IDNumber = id;
}

}  // namespace

BlockLockRelease::~BlockLockRelease() {
    // Acts only while a stop unwinds, since the normal path unlocks through Block_Unlock. The
    // client number must match, so a lock held by another client's walk is left alone.
    if (Unwinding() && File && File->BlockLock && File->BlockClientNumber == ClientNumber) {
        File->BlockLock = false;
        File->BlockClientNumber = NullInt;
    }
}

// Each pass extracts the next block and appends one rate, so the list follows the order of the
// file. Success without a block marks the end: the file is unlocked and the routine returns, with
// nothing added if there were no blocks.
void Construct_WqRatesList(WaterPropertiesHandle WaterPropertiesID, std::string_view BlockBegin,
                           std::string_view BlockEnd) {
    // The client number of this routine's block walks, kept from one call to the next.
    static int ClientNumber = 0;
    ED::EnterDataHandle file = WaterPropertiesID->ObjEnterData;
    BlockLockRelease release{file, ClientNumber};
    for (;;) {
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(file, ClientNumber, BlockBegin, BlockEnd, found, nullptr, nullptr, &stat);
        if (stat == SUCCESS_ && found) {
            WqRate* rate = nullptr;
            // Reads its keywords from the block just extracted, so it must run before the next
            // extraction.
            Construct_WqRate(WaterPropertiesID, rate);
            Add_WqRate(WaterPropertiesID, rate);
            continue;
        }
        if (stat == SUCCESS_) {
            ED::Block_Unlock(file, ClientNumber, &stat);
            if (stat != SUCCESS_) Stop("Subroutine Construct_WqRatesList; Module ModuleWaterProperties. ERR01.");
            return;
        }
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Stop("Subroutine Construct_WqRatesList; Module ModuleWaterProperties. ERR02");
        }
        Stop("Subroutine Construct_WqRatesList; Module ModuleWaterProperties. ERR03");
    }
}

// The unique_ptr frees the rate if a stop unwinds from either construction step. NewWqRate is set
// only at the end, and the caller must then link the rate into the list.
void Construct_WqRate(WaterPropertiesHandle WaterPropertiesID, WqRate*& NewWqRate) {
    // The nothrow form returns null when memory runs out, so the failure stops with this module's
    // text.
    std::unique_ptr<WqRate> rate(new (std::nothrow) WqRate());
    if (!rate) Stop("Subroutine Construct_WqRate; Module ModuleWaterProperties. ERR01.");
    rate->Field.Deallocate();
    rate->Next = nullptr;
    rate->Prev = nullptr;
    Construct_WqRateID(WaterPropertiesID, *rate);
    Construct_WqRateValues(WaterPropertiesID, *rate);
    NewWqRate = rate.release();
}

void Construct_WqRateID(WaterPropertiesHandle WaterPropertiesID, WqRate& NewWqRate) {
    ED::EnterDataHandle file = WaterPropertiesID->ObjEnterData;
    int fromBlock = 0;
    // Fetches the search type that limits the reads below to the extracted block.
    ED::GetExtractType(nullptr, &fromBlock);
    ReadRateProperty(file, fromBlock, "FIRSTPROP", "The first property name is not recognised by the model.",
                     NewWqRate.FirstProp);
    ReadRateProperty(file, fromBlock, "SECONDPROP", "The Second property name is not recognised by the model.",
                     NewWqRate.SecondProp);
    int found = 0;
    int stat = 0;
    // Description and name have defaults, so found is not tested and only a failed read stops.
    ED::GetData(NewWqRate.ID.Description, TextWidth, file, found,
                {.SearchType = fromBlock, .Keyword = "DESCRIPTION", .Default = "No description was given",
                 .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(RateIDStop("03"));
    ED::GetData(NewWqRate.ID.Name, TextWidth, file, found,
                {.SearchType = fromBlock, .Keyword = "NAME", .Default = "No WqRateName was given", .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(RateIDStop("03a"));
}

void Construct_WqRateValues(WaterPropertiesHandle WaterPropertiesID, WqRate& NewWqRate) {
    // Allocated over Size, but WaterQuality_Processes copies rates only over WorkSize, so it
    // leaves cells outside that range at NullReal.
    AllocateOrStop(NewWqRate.Field, BoundsOf(WaterPropertiesID->Size), NullReal,
                   AllocationStop::Plain("Subroutine Construct_WqRateValues; Module ModuleWaterProperties. ERR04."));
}

// Appends at the tail and expects a rate whose Next and Prev are still null, as Construct_WqRate
// leaves them.
void Add_WqRate(WaterPropertiesHandle WaterPropertiesID, WqRate* NewWqRate) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    if (!me.FirstWqRate) {
        me.FirstWqRate = NewWqRate;
        me.LastWqRate = NewWqRate;
        me.WqRatesNumber = 1;
    } else {
        NewWqRate->Prev = me.LastWqRate;
        me.LastWqRate->Next = NewWqRate;
        me.LastWqRate = NewWqRate;
        ++me.WqRatesNumber;
    }
    // The identifier is the rate's position in the list: the third rate added gets 3.
    NewWqRate->ID.IDNumber = me.WqRatesNumber;
}

}  // namespace ModuleWaterProperties
