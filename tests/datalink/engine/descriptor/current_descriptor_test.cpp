// The current data descriptor: loaded from the session's tuple on first use, installed and
// recorded in the session by SetCurrentDD, read again whenever the session's tuple changes
// (also when a roll-back restores an older one), and freed when the plug-in unloads.
#include "datalink/engine/descriptor/current_descriptor.h"

#include <gtest/gtest.h>

#include "datalink/resources/string_lists.h"
#include "datalink/shared/descriptor_tuple.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/files/resource_strings.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/pm_stream.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/descriptor/linked_descriptor_fixture.h"

namespace {

class CurrentDDTest : public LinkedDescriptorFixture {
protected:
    void SetUp() override {
        LinkedDescriptorFixture::SetUp();
        if (HasFatalFailure()) return;
        WriteDD("A.txt", u"\tK[*]\tV\nAlt\t1\t\nOther\t1\t2");
        WriteDD("B.txt", u"\tCode[*]\tName\tPrice");
    }

    void WriteDD(const std::string& name, std::u16string_view text) const { set_->WriteDD(name, text); }
    DataDescriptor* ReadDD(const char16_t* name, const char16_t* map = u"") {
        DataDescriptor* dd = nullptr;
        EXPECT_TRUE(set_->Read(dd, name, map)) << ToUtf8(name);
        return dd;
    }
    // Stores a tuple the way another part of the plug-in would, with the command.
    ErrorCode StoreTuple(const char16_t* name, const char16_t* map = u"") {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
        InterfacePtr<IDDTupleData>(cmd, IDDTupleData::kIID)->Set(set_->Folder(), name, map);
        return ProcessCommand(cmd);
    }
    static InterfacePtr<IDDTupleData> SessionTuple() {
        return InterfacePtr<IDDTupleData>(GetSessionWorkspaceRef(), IDDTupleData::kIID);
    }
    static std::u16string CurrentName() {
        return GetCurrentDD() ? std::u16string(GetCurrentDD()->ddName) : u"(none)";
    }
};

TEST_F(CurrentDDTest, TheFirstQueryLoadsWhatTheSessionsTupleNames) {
    EXPECT_FALSE(HaveCurrentDD()) << "no tuple yet";
    ASSERT_EQ(StoreTuple(u"A.txt", u"alt"), kSuccess);
    ASSERT_TRUE(HaveCurrentDD());
    EXPECT_EQ(CurrentName(), u"A.txt");
    EXPECT_EQ(std::u16string(GetCurrentDD()->mapName), u"Alt");
    EXPECT_EQ(GetCurrentDD()->fields[1].position, -1);
    DataDescriptor* loaded = GetCurrentDD();
    EXPECT_TRUE(HaveCurrentDD());
    EXPECT_EQ(GetCurrentDD(), loaded) << "read once";
}

TEST_F(CurrentDDTest, SetCurrentDDStoresTheTupleWithoutAnUndoStep) {
    IDataBase* doc = NewDocument();
    DataDescriptor* dd = ReadDD(u"A.txt", u"Other");
    SetCurrentDD(dd, log_);
    EXPECT_EQ(GetCurrentDD(), dd);
    InterfacePtr<IDDTupleData> tuple = SessionTuple();
    EXPECT_EQ(std::u16string(tuple->GetFolder().Path()), set_->Sandbox().Win(u"set"));
    EXPECT_EQ(std::u16string(tuple->GetDDName()), u"A.txt");
    EXPECT_EQ(std::u16string(tuple->GetMapName()), u"Other");
    EXPECT_TRUE(HaveCurrentDD());
    EXPECT_EQ(GetCurrentDD(), dd) << "its own tuple is no change";
    EXPECT_TRUE(UndoNames(doc).empty());

    // Setting the held block again changes nothing; another block replaces (and frees) it.
    SetCurrentDD(dd, log_);
    EXPECT_EQ(GetCurrentDD(), dd);
    DataDescriptor* other = ReadDD(u"B.txt");
    SetCurrentDD(other, log_);
    EXPECT_EQ(GetCurrentDD(), other);
    EXPECT_EQ(std::u16string(SessionTuple()->GetDDName()), u"B.txt");
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(CurrentDDTest, ASelectedMapIsKeptInTheSession) {
    SetCurrentDD(ReadDD(u"A.txt"), log_);
    ASSERT_TRUE(SelectDDMap(GetCurrentDD(), u"alt"));
    StoreCurrentDDTuple(log_);
    EXPECT_EQ(std::u16string(SessionTuple()->GetMapName()), u"Alt");
    DataDescriptor* held = GetCurrentDD();
    EXPECT_TRUE(HaveCurrentDD());
    EXPECT_EQ(GetCurrentDD(), held);

    // The engine's state goes (as when the plug-in unloads); the session brings the map back.
    ClearCurrentDD();
    ASSERT_TRUE(HaveCurrentDD());
    EXPECT_EQ(std::u16string(GetCurrentDD()->mapName), u"Alt");
    EXPECT_EQ(GetCurrentDD()->fields[1].position, -1);
}

TEST_F(CurrentDDTest, TheCurrentDDFollowsTheSessionsTuple) {
    SetCurrentDD(ReadDD(u"A.txt"), log_);
    ASSERT_EQ(StoreTuple(u"B.txt"), kSuccess);
    ASSERT_TRUE(HaveCurrentDD());
    EXPECT_EQ(CurrentName(), u"B.txt");
    EXPECT_EQ(GetCurrentDD()->fieldCount, 3);

    // A tuple naming a descriptor that cannot be read leaves none, and it is not tried again
    // until the tuple changes.
    ASSERT_EQ(StoreTuple(u"Missing.txt"), kSuccess);
    EXPECT_FALSE(HaveCurrentDD());
    WriteDD("Missing.txt", u"\tK[*]");
    EXPECT_FALSE(HaveCurrentDD());
    ASSERT_EQ(StoreTuple(u"Missing.txt", u""), kSuccess);
    EXPECT_FALSE(HaveCurrentDD()) << "the same tuple again is no change";
    ASSERT_EQ(StoreTuple(u"A.txt"), kSuccess);
    EXPECT_TRUE(HaveCurrentDD());
    EXPECT_EQ(CurrentName(), u"A.txt");
}

TEST_F(CurrentDDTest, ATupleRolledBackIsFollowedToo) {
    SetCurrentDD(ReadDD(u"A.txt"), log_);
    {
        CmdUtils::SequenceContext sequence;
        SetCurrentDD(ReadDD(u"B.txt"), log_);
        EXPECT_EQ(std::u16string(SessionTuple()->GetDDName()), u"B.txt");
        ErrorUtils::PMSetGlobalErrorCode(kFailure);  // the rest of the operation fails
    }
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(std::u16string(SessionTuple()->GetDDName()), u"A.txt") << "the session's change was rolled back";
    ASSERT_TRUE(HaveCurrentDD());
    EXPECT_EQ(CurrentName(), u"A.txt");
}

TEST_F(CurrentDDTest, ATupleThatCannotBeStoredIsReportedAndTheDDStaysHeld) {
    // The command cannot run while an error is pending; that error is not SetCurrentDD's to clear.
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    DataDescriptor* dd = ReadDD(u"B.txt");
    SetCurrentDD(dd, log_);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(GetCurrentDD(), dd);
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].text,
              ExpectedEntry(kLogError, kCurrentDDMsgCantStoreTuple, {u"B.txt", Decimal(kMacOutOfMemory)}));
    EXPECT_TRUE(SessionTuple()->GetDDName()[0] == 0);
    EXPECT_TRUE(HaveCurrentDD());
    EXPECT_EQ(GetCurrentDD(), dd) << "the session's old tuple is not read back over it";
}

TEST_F(CurrentDDTest, UnloadingThePlugInFreesTheCurrentDD) {
    SetCurrentDD(ReadDD(u"A.txt"), log_);
    set_->DisposeLog();
    log_ = nullptr;
    RestartHost();
    EXPECT_EQ(GetCurrentDD(), nullptr);
    EXPECT_FALSE(HaveCurrentDD()) << "a new session has no tuple";

    // Without the plug-in there is no command to store a tuple with.
    SetCurrentDD(ReadDD(u"B.txt"), nullptr);
    EXPECT_EQ(CurrentName(), u"B.txt");
    EXPECT_FALSE(SessionTuple());
}

// A descriptor's ODBC password is held by the descriptor, which the ODBC source needs, and not
// by the session's record of the descriptor, which lives on after it.
TEST_F(CurrentDDTest, TheSessionsRecordHoldsNoPassword) {
    WriteDD("Odbc.txt", u"\tK[*& \"shop\" $\"sa\" !\"hunter2\"]\tV");
    SetCurrentDD(ReadDD(u"Odbc.txt"), log_);
    EXPECT_EQ(std::u16string(GetCurrentDD()->odbcPassword), u"hunter2");
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    InterfacePtr<IDDTupleData> tuple = SessionTuple();
    host().Model().FindImplementation(kPersistDDTupleDataImpl)->readWrite(tuple.get(), stream, kPersistDDTupleDataImpl);
    const std::string bytes = StreamUtil::GetMemoryStreamBytes(stream);
    EXPECT_NE(bytes.find(std::string("O\0d\0b\0c\0", 8)), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("h\0u\0n\0t\0e\0r\0", 12)), std::string::npos);
    EXPECT_EQ(bytes.find("hunter"), std::string::npos);
    EXPECT_TRUE(LoggedEntries().empty());
}

}  // namespace
