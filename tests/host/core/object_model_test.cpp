// The object model: classes, inheritance, add-ins, lazy instantiation and reference counts.
#include "host/core/object_model.h"

#include <gtest/gtest.h>

#include "host/core/boss.h"
#include "host/core/host.h"
#include "host/core/plugin.h"

namespace {

// Builds a small model by hand from two made-up plug-ins whose implementation records share one
// C++ class, so the objects differ only by the tag each one carries. SetUp registers the
// implementations, then the classes and the add-in that refer to them. The tests create bosses,
// query them or change registrations on their own Host, and TearDown takes both plug-ins out
// again. Two global counters of constructor and destructor calls show how many objects were really
// made and when they went.
constexpr PluginID kPlugin1{0x51000};
constexpr PluginID kPlugin2{0x52000};
constexpr ClassID kBaseBoss{0x51000};
constexpr ClassID kDerivedBoss{0x51001};
constexpr PMIID kIIDName{0x51000};
constexpr PMIID kIIDOtherName{0x51001};  // a second IID served by the same C++ interface
constexpr PMIID kIIDCount{0x51002};
constexpr PMIID kIIDAddIn{0x52000};

int gCreated = 0;
int gDestroyed = 0;

// kIID is what the templated QueryUtils asks for; the other queries here pass their IID
// explicitly.
class INamed : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIIDName;
    virtual int Tag() const = 0;
    virtual void SetTag(int tag) = 0;
};

class Named : public CPMUnknown<INamed> {
public:
    explicit Named(IPMUnknown* boss) : CPMUnknown(boss) { ++gCreated; }
    ~Named() { ++gDestroyed; }
    int Tag() const override { return tag_; }
    void SetTag(int tag) override { tag_ = tag; }

private:
    int tag_ = 0;
};

// Has the signature of a record's create function, so it can replace one to play an implementation
// that fails.
IPMUnknown* CreateNothing(IPMUnknown*) { return nullptr; }

// Only the number and the name differ between records, so separate objects in a test come from
// separate implementation IDs, not from separate C++ types.
ImplementationRecord Record(uint32_t id, const char* name = "Named") {
    return ImplementationRecord{ImplementationID(id), &ImplementationFunctions<Named>::Create,
                                &ImplementationFunctions<Named>::Destroy, &ImplementationFunctions<Named>::Size,
                                nullptr, name};
}

class ObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are global, so they are cleared for each test to see only its own objects.
        gCreated = gDestroyed = 0;
        ObjectModel& m = host_.Model();
        ASSERT_TRUE(m.RegisterImplementation(kPlugin1, Record(0x51000)));
        ASSERT_TRUE(m.RegisterImplementation(kPlugin1, Record(0x51001)));
        ASSERT_TRUE(m.RegisterImplementation(kPlugin1, Record(0x51002)));
        ASSERT_TRUE(m.RegisterImplementation(kPlugin2, Record(0x52000)));
        // Two IIDs lead to two implementation IDs, so one boss gets two objects of the same C++
        // class.
        ASSERT_TRUE(m.RegisterClass(kPlugin1, {kBaseBoss, kInvalidClass,
                                               {{kIIDName, ImplementationID(0x51000)},
                                                {kIIDOtherName, ImplementationID(0x51001)}},
                                               "kBaseBoss"}));
        // The derived class lists only what it adds; the other interfaces are found through its
        // parent.
        ASSERT_TRUE(m.RegisterClass(kPlugin1, {kDerivedBoss, kBaseBoss,
                                               {{kIIDCount, ImplementationID(0x51002)}},
                                               "kDerivedBoss"}));
        // Added to the base class but owned by the second plug-in, so the derived class gets it
        // too and loses it when that plug-in is unregistered.
        ASSERT_TRUE(m.RegisterAddIn(kPlugin2, {kBaseBoss, {{kIIDAddIn, ImplementationID(0x52000)}}}));
    }
    void TearDown() override {
        host_.Model().UnregisterPlugin(kPlugin1);
        // One test has already unregistered this plug-in, so the call also happens for one with
        // nothing left in the model.
        host_.Model().UnregisterPlugin(kPlugin2);
    }

    Host host_;
};

TEST_F(ObjectModelTest, DerivedBossAnswersOwnBaseAndAddInInterfacesAsSeparateObjects) {
    InterfacePtr<INamed> name(static_cast<INamed*>(host_.Model().CreateObject(kDerivedBoss, kIIDName)));
    ASSERT_TRUE(name);
    InterfacePtr<INamed> other(name, kIIDOtherName);
    InterfacePtr<INamed> count(name, kIIDCount);
    InterfacePtr<INamed> addIn(name, kIIDAddIn);
    ASSERT_TRUE(other && count && addIn);

    name->SetTag(1);
    other->SetTag(2);
    count->SetTag(3);
    addIn->SetTag(4);
    // Each IID has its own implementation object; asking again gives the same one.
    EXPECT_EQ(InterfacePtr<INamed>(count, kIIDName)->Tag(), 1);
    EXPECT_EQ(InterfacePtr<INamed>(name, kIIDOtherName)->Tag(), 2);
    EXPECT_EQ(InterfacePtr<INamed>(name, kIIDCount)->Tag(), 3);
    EXPECT_EQ(InterfacePtr<INamed>(name, kIIDAddIn)->Tag(), 4);
    // One object for each of the four IIDs; the repeated queries above made no more.
    EXPECT_EQ(gCreated, 4);

    EXPECT_FALSE(InterfacePtr<INamed>(name, PMIID(0x59999)));
    // Asked through an add-in of the base class, the answer is still the class the boss was
    // created as.
    EXPECT_EQ(GetClass(addIn), kDerivedBoss);
    // Live objects are counted for the plug-in that owns the implementation, not the one that
    // defines the class: three from the first, and the add-in's one from the second.
    EXPECT_EQ(host_.Model().LiveImplementations(kPlugin1), 3u);
    EXPECT_EQ(host_.Model().LiveImplementations(kPlugin2), 1u);
}

TEST_F(ObjectModelTest, OneReferenceCountPerBossAndEachObjectDestroyedOnce) {
    // Taken beforehand, so bosses the host already holds don't disturb the comparison.
    const std::size_t bossesBefore = host_.Model().LiveBosses();
    // Raw pointers, so that each reference taken or released is written out in the test.
    INamed* name = static_cast<INamed*>(host_.Model().CreateObject(kBaseBoss, kIIDName));
    ASSERT_NE(name, nullptr);
    const Boss* boss = Boss::From(name);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->RefCount(), 1);

    // The query takes a reference of its own, so the count goes from 1 to 2, and AddRef makes it
    // 3.
    INamed* addIn = static_cast<INamed*>(name->QueryInterface(kIIDAddIn));
    EXPECT_EQ(boss->RefCount(), 2);
    addIn->AddRef();
    EXPECT_EQ(boss->RefCount(), 3);

    // Releasing through any interface counts against the same boss.
    name->Release();
    addIn->Release();
    // Two of three references are gone. The object behind name still lives although its own
    // reference was released, because the boss keeps its objects together.
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(host_.Model().LiveBosses(), bossesBefore + 1);
    // The last reference ends the boss and both its objects, so neither pointer may be used from
    // here on.
    addIn->Release();
    EXPECT_EQ(gCreated, 2);
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(host_.Model().LiveBosses(), bossesBefore);
    EXPECT_EQ(host_.Model().LiveImplementations(kPlugin1), 0u);
}

TEST_F(ObjectModelTest, CreateObjectRefusesUnknownClassesAndMissingInterfaces) {
    const std::size_t bossesBefore = host_.Model().LiveBosses();
    EXPECT_EQ(host_.Model().CreateObject(ClassID(0x59999), kIIDName), nullptr);
    EXPECT_EQ(host_.Model().CreateObject(kBaseBoss, kIIDCount), nullptr);  // only the derived class has it
    // The base class does exist, so the second refusal must also leave no half-made boss behind.
    EXPECT_EQ(host_.Model().LiveBosses(), bossesBefore);
    EXPECT_EQ(gCreated, 0);
}

TEST_F(ObjectModelTest, AnImplementationThatCannotBeMadeLeavesNoInterface) {
    ObjectModel& m = host_.Model();
    ImplementationRecord failing = Record(0x51010, "Failing");
    // The rest of the record stays valid; only making the object fails.
    failing.create = &CreateNothing;
    ASSERT_TRUE(m.RegisterImplementation(kPlugin1, failing));
    ASSERT_TRUE(m.RegisterClass(kPlugin1, {ClassID(0x51010), kInvalidClass,
                                           {{kIIDName, ImplementationID(0x51010)},
                                            {kIIDCount, ImplementationID(0x51002)}},
                                           "kFailingBoss"}));
    // The boss is created through the interface that works. The one that can't be made then
    // answers null without harming it.
    InterfacePtr<INamed> count(static_cast<INamed*>(m.CreateObject(ClassID(0x51010), kIIDCount)));
    ASSERT_TRUE(count);
    EXPECT_FALSE(InterfacePtr<INamed>(count, kIIDName));
}

TEST_F(ObjectModelTest, ConflictingRegistrationsAreRefusedAndChangeNothing) {
    ObjectModel& m = host_.Model();
    // The same IID added to one class by two plug-ins.
    EXPECT_FALSE(m.RegisterAddIn(kPlugin1, {kBaseBoss, {{kIIDAddIn, ImplementationID(0x51000)}}}));
    // The message must contain 0x52000, here the number of both the disputed IID and the plug-in
    // that added it first.
    EXPECT_NE(m.LastError().find("0x52000"), std::string::npos) << m.LastError();
    // An add-in for an IID the class defines itself.
    EXPECT_FALSE(m.RegisterAddIn(kPlugin2, {kBaseBoss, {{kIIDName, ImplementationID(0x52000)}}}));
    // A class or an implementation defined twice.
    EXPECT_FALSE(m.RegisterClass(kPlugin2, {kBaseBoss, kInvalidClass, {}, "again"}));
    EXPECT_FALSE(m.RegisterImplementation(kPlugin2, Record(0x51000)));
    // The refused calls must leave the earlier owner and the earlier answer in place.
    EXPECT_EQ(m.OwnerOfImplementation(ImplementationID(0x51000)), kPlugin1);
    EXPECT_EQ(m.ResolveInterface(kBaseBoss, kIIDAddIn), ImplementationID(0x52000));
}

TEST_F(ObjectModelTest, UnregisteringAPluginRemovesItsAddIns) {
    // Answers given before a change are not given after it.
    EXPECT_TRUE(host_.Model().ResolveInterface(kDerivedBoss, kIIDAddIn));
    host_.Model().UnregisterPlugin(kPlugin2);
    EXPECT_FALSE(host_.Model().ResolveInterface(kDerivedBoss, kIIDAddIn));
    EXPECT_TRUE(host_.Model().ResolveInterface(kDerivedBoss, kIIDName));
    EXPECT_FALSE(host_.Model().IsImplementationRegistered(ImplementationID(0x52000)));
    // The same add-in is refused in the test above while the second plug-in holds the IID; once
    // that plug-in is gone, the place is free.
    ASSERT_TRUE(host_.Model().RegisterAddIn(kPlugin1, {kBaseBoss, {{kIIDAddIn, ImplementationID(0x51000)}}}));
    EXPECT_EQ(host_.Model().ResolveInterface(kDerivedBoss, kIIDAddIn), ImplementationID(0x51000));
}

TEST_F(ObjectModelTest, UtilsBossShowsAddInsRegisteredAfterItWasMade) {
    ObjectModel& m = host_.Model();
    // Asked before the add-in exists, so the test also shows that a null answer is not kept for
    // later queries.
    EXPECT_EQ(UtilsBoss::QueryUtils(kIIDName), nullptr);
    ASSERT_TRUE(m.RegisterAddIn(kPlugin1, {kUtilsBoss, {{kIIDName, ImplementationID(0x51000)}}}));
    InterfacePtr<INamed> utils(UtilsBoss::QueryUtils<INamed>());
    ASSERT_TRUE(utils);
    EXPECT_EQ(GetClass(utils), kUtilsBoss);
}

TEST(ScriptIDTest, FourCharacterCodesPutTheFirstCharacterHigh) {
    constexpr ScriptID id = "zvdl"_4cc;
    // z, v, d and l are 0x7A, 0x76, 0x64 and 0x6C, from the highest byte to the lowest. The
    // static_assert also requires the literal to work at compile time.
    static_assert(id.Get() == 0x7A76646C);
    EXPECT_EQ(id, ScriptID(0x7A76646C));
}

}  // namespace
