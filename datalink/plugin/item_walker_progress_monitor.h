// XItemWalkerProgressMonitor: the update walk's monitor with the host's progress bar, whose
// task text names the walk and the data source; and DataKindName, the display name of a kind
// of data source with the source that is open.
#pragma once

#include <cstdint>
#include <memory>

#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"

class IStatusAndProgress;
class RangeProgressBar;

// Walk keys: what the task text says is being walked.
inline constexpr const char* kWalkDocument = "43A1walkdoc";  // the document, or the links of a key
inline constexpr const char* kWalkSpread = "43A1walkSpread";
inline constexpr const char* kWalkTable = "43A1walkTable";
inline constexpr const char* kWalkFrame = "43A1walkFrame";
inline constexpr const char* kWalkText = "43A1walkText";

class XItemWalkerProgressMonitor : public ZuItemWalkerProgressMonitor {
public:
    // The bar moves at most once in this many milliseconds.
    static constexpr uint64_t kMoveInterval = 250;

    // The task text names the walk and the kind of data (the kind's source must be open): in
    // update mode 2 the data is what is updated, in the other modes the walk.
    XItemWalkerProgressMonitor(const char* walkKey, int32_t dataKind, int32_t updateMode);
    ~XItemWalkerProgressMonitor() override;

    void CountItem() override;
    bool IsCancelled() override;
    void ReportPage(int32_t pageIndex, ZuDocument* document) override;
    bool WantsCountingPass() override { return showProgress_; }
    void BeginWork() override;

    const PMString& GetTaskText() const { return taskText_; }

private:
    // The text as the bar shows it: walk keys still in it translated.
    static PMString Shown(const PMString& text);

    PMString taskText_;
    IStatusAndProgress* status_ = nullptr;  // one reference held
    std::unique_ptr<RangeProgressBar> bar_;
    uint64_t nextMove_ = 0;
    bool showProgress_ = false;
    bool wholeDocument_ = false;
};

// The display name of a kind of data source, not translatable: the snapshot's or workbook's
// file name, the ODBC connection's data source text, or the name of the online kinds.
PMString DataKindName(int32_t kind);

struct DataSource;
// What the user sees of an ODBC source: its data source name; for a connection string, which
// may carry a user and password, the words of "43A1conn" instead.
PMString OdbcDisplayName(const DataSource& source);
