// The queries of an instance, the release of a lent view and the time step of
// a property under a variable model time step.
#include "SedimentPropertiesListFixture.h"

namespace tidra::test::sediment {
// Checks what an instance answers when queried, how a lent concentration view holds a read lock
// until it is given back, and when a property's time step is replaced. The fixture reads two
// properties and gives them different steps, so an answer taken from the wrong one shows. The
// tests then put the record in a lock state, call the module and compare status, outputs and
// reader count with those before the call.
inline namespace TIDRA_FILE_ID {

class ModuleSedimentPropertiesAccess : public SedimentListFixture {
protected:
    void SetUp() override {
        SedimentListFixture::SetUp();
        // The order of the two blocks fixes the list: oxygen becomes FirstProperty and ammonia its
        // Next, which Oxygen() and Ammonia() follow without a null check.
        ReadProperties(Property("oxygen") + Property("ammonia"));
        CloseData();
        Oxygen().DTInterval = 600.0f;
        Ammonia().DTInterval = 900.0f;
    }
    SedimentProperty& Oxygen() { return *Me().FirstProperty; }
    SedimentProperty& Ammonia() { return *Me().FirstProperty->Next; }
    int Readers() const { return Record->Header.Readers; }
};

TEST_F(ModuleSedimentPropertiesAccess, GettersAnswerByStateAndLeaveTheLocksAsTheyFoundThem) {
    const int oxygenID = Oxygen().ID.IDNumber;
    // Each getter on an instance in each state: its status, and the readers after.
    enum class Lock { Idle, Read, Write, None };
    const struct {
        Lock State;
        int Status;
    } states[] = {{Lock::Idle, 0}, {Lock::Read, 0}, {Lock::Write, 8}, {Lock::None, 1}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.Status);
        SedimentPropertiesHandle h = s.State == Lock::None ? nullptr : Record;
        if (s.State == Lock::Read) Read_Lock(Record);
        if (s.State == Lock::Write) Write_Lock(Record);
        // Taken after the state's own lock is set, so the later counts are relative to it and not
        // to an unlocked record.
        const int readers = Readers();
        const bool given = s.Status == 0;

        // The start values of -1 show that a refused call leaves its output argument unwritten.
        int number = -1, stat = -1;
        GetSedimentPropertiesNumber(h, number, &stat);
        EXPECT_EQ(stat, s.Status);
        EXPECT_EQ(number, given ? 2 : -1);

        const float* dt = nullptr;
        stat = -1;
        GetSedimentPropertiesDT(h, dt, &stat);
        EXPECT_EQ(stat, s.Status);
        EXPECT_EQ(dt, given ? &Me().SedimentDT : nullptr);

        float propertyDT = -1.0f;
        stat = -1;
        // The blanks around the name do not count in the match: ammonia's 900 comes back, not
        // oxygen's 600.
        GetSedPropertyDT(h, "  ammonia  ", propertyDT, &stat);
        EXPECT_EQ(stat, s.Status);
        EXPECT_EQ(propertyDT, given ? 900.0f : -1.0f);

        stat = -1;
        EXPECT_EQ(SedimentPropertyExists(h, "oxygen", &stat), given);
        EXPECT_EQ(stat, s.Status);

        Array3DView<const float> view;
        int kub = -1;
        stat = -1;
        GetSedimentConcentration(h, view, oxygenID, kub, &stat);
        EXPECT_EQ(stat, s.Status);
        EXPECT_EQ(view.IsNull(), !given);
        if (given) {
            EXPECT_EQ(view.Data(), Oxygen().Concentration.Data());
            EXPECT_EQ(kub, 3);
            EXPECT_EQ(Readers(), readers + 1);
        }
        stat = -1;
        // A granted view is returned here and its extra reader goes with it. After a refusal the
        // view is still null, and the call must repeat the refusal's status, 8 or 1, without
        // touching the count.
        UngetSedimentProperties(h, view, &stat);
        EXPECT_EQ(stat, given ? 0 : s.Status);
        EXPECT_TRUE(view.IsNull());
        EXPECT_EQ(Readers(), readers);

        if (s.State == Lock::Read) Read_Unlock(Record);
        if (s.State == Lock::Write) Write_Unlock(Record);
    }
    // An idle instance gives nothing back: 9 and the lock count untouched.
    Array3DView<const float> none;
    int stat = -1;
    UngetSedimentProperties(Record, none, &stat);
    EXPECT_EQ(stat, 9);
    EXPECT_EQ(Readers(), 0);
}

TEST_F(ModuleSedimentPropertiesAccess, AMissingPropertyKeepsNoLockAndTheDTPointerFollows) {
    Array3DView<const float> view;
    int kub = -1, stat = -1;
    GetSedimentConcentration(Record, view, 9999, kub, &stat);
    EXPECT_EQ(stat, 18);
    EXPECT_TRUE(view.IsNull());
    int ready = 0;
    // The failed search had to take the read lock first; 9 is the idle state, so the lock was
    // given back on the error path.
    Ready(Record, ready);
    EXPECT_EQ(ready, 9);

    stat = -1;
    // Names are compared with their case. An unknown name is an ordinary answer here, false with
    // status 0, whereas GetSedPropertyDT stops on one.
    EXPECT_FALSE(SedimentPropertyExists(Record, "Oxygen", &stat));
    EXPECT_EQ(stat, 0);
    float dt = 0.0f;
    EXPECT_STOP(GetSedPropertyDT(Record, "nitrate", dt), "GetSedPropertyDT - ModuleSedimentProperties. ERR01");

    const float* step = nullptr;
    GetSedimentPropertiesDT(Record, step, &stat);
    // The getter hands out the address of the record's own field, so a later change is seen
    // without a second call.
    Me().SedimentDT = 120.0f;
    EXPECT_EQ(*step, 120.0f);

    bool exists = false, read = true, write = true;
    // Read and write start true, so the null handle has to clear them.
    GetSedimentPropertiesStatus(nullptr, &exists, &read, &write);
    EXPECT_FALSE(exists || read || write);
    Write_Lock(Record);
    GetSedimentPropertiesStatus(Record, &exists, &read, &write);
    EXPECT_TRUE(exists && write && !read);
    Write_Unlock(Record);
}

TEST_F(ModuleSedimentPropertiesAccess, TheStepFollowsOnlyAVariableModelStep) {
    Me().SedimentDT = 60.0f;
    // With a fixed model step the property keeps its 600, although SedimentDT is 60; once
    // VariableDT is set the same call copies the 60.
    TimeStepActualization(Record, Oxygen());
    EXPECT_EQ(Oxygen().DTInterval, 600.0f);
    Me().ObjTime->VariableDT = true;
    TimeStepActualization(Record, Oxygen());
    EXPECT_EQ(Oxygen().DTInterval, 60.0f);
    Me().ObjTime->VariableDT = false;

    // Without a clock the step cannot be decided: the call reports a fatal error and ammonia keeps
    // its 900.
    Me().ObjTime = nullptr;
    CaptureOutput quiet;
    EXPECT_FATAL_REPORT(TimeStepActualization(Record, Ammonia()), "TimeStepActualization; SedimentProperties. ERR02");
    EXPECT_EQ(Ammonia().DTInterval, 900.0f);
}

}  // namespace
}  // namespace tidra::test::sediment
