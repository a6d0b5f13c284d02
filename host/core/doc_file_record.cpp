// The document's file record, added to the host's document class.
#include "host/core/doc_file_record.h"

#include "host/core/database.h"
#include "host/core/host.h"

namespace {

// Seeds a document's path from its database once, at construction; after that only SetFile changes
// it, and a static object registers the interface on kDocBoss during static initialization.
class DocFileRecord final : public CPMUnknown<IDocFileRecord> {
public:
    explicit DocFileRecord(IPMUnknown* boss) : CPMUnknown(boss) {
        // Without a database the path stays empty, which GetFile's callers read as no file.
        if (IDataBase* db = ::GetDataBase(boss)) file_ = db->GetFile();
    }
    void SetFile(const std::filesystem::path& file) override { file_ = file; }
    const std::filesystem::path& GetFile() const override { return file_; }

private:
    std::filesystem::path file_;
};

struct DocFileRecordAddIn {
    DocFileRecordAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IDocFileRecord::kIID, kDocFileRecordImpl}}});
    }
};
const DocFileRecordAddIn gAddIn;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(DocFileRecord, kDocFileRecordImpl)
