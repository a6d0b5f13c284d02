// The update walk's monitor with the host's progress bar, and the names of data kinds.
#include "datalink/plugin/item_walker_progress_monitor.h"

#include <cstring>
#include <string>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/update/update_walker.h"
#include "framework/document/zu_document.h"
#include "host/core/progress_bar.h"
#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/core/string_table.h"
#include "host/win/win_system.h"

namespace {

// Capacity of the label buffer in ReportPage, in UTF-16 units; the null that ends the label has to
// fit in it too.
constexpr std::size_t kPageLabelUnits = 128;
// Shown translates only the keys listed here, so a walk key added to the header has to be added
// here as well.
constexpr const char* kWalkKeys[] = {kWalkDocument, kWalkSpread, kWalkTable, kWalkFrame, kWalkText};

// The result carries a reference that the caller must release; it is null without a session or an
// application.
IStatusAndProgress* QueryStatusArea() {
    ISession* session = GetExecutionContextSession();
    if (session == nullptr) return nullptr;
    InterfacePtr<IApplication> application(session->QueryApplication());
    if (!application) return nullptr;
    return static_cast<IStatusAndProgress*>(application->QueryInterface(IStatusAndProgress::kIID));
}

PMString Translated(const char* key) {
    PMString text(key);
    text.Translate();
    return text;
}

// The key with its parameter replaced, not translatable.
PMString WithParameter(const char* key, const PMString& parameter) {
    PMString text(key);
    StringUtils::ReplaceStringParameters(&text, parameter);
    return text;
}

PMString LeafOf(const ZuFile& file) {
    PMString leaf;
    file.GetLeafPMString(leaf);
    return leaf;
}

}  // namespace

// Only the text is prepared here; the bar is made in BeginWork. The initialiser of showProgress_
// reads status_, so status_ has to stay declared before it.
XItemWalkerProgressMonitor::XItemWalkerProgressMonitor(const char* walkKey, int32_t dataKind, int32_t updateMode)
    : status_(QueryStatusArea()),
      nextMove_(GetTickCount64()),
      showProgress_(status_ != nullptr && status_->GetApplicationSetting() == 0),
      wholeDocument_(std::strcmp(walkKey, kWalkDocument) == 0) {
    taskText_ = PMString("43A1progTaskName");
    // The walk goes in as its key, not translated, because ReportPage looks for that key in the
    // task text to put the page there. Shown translates the keys that are left.
    const PMString walk(walkKey);
    const PMString data = DataKindName(dataKind);
    if (updateMode == kUpdateDataFromDocument) {
        StringUtils::ReplaceStringParameters(&taskText_, data, walk);
    } else {
        StringUtils::ReplaceStringParameters(&taskText_, walk, data);
    }
}

// The bar goes first, while the status area is still held; then the reference from QueryStatusArea
// is given back.
XItemWalkerProgressMonitor::~XItemWalkerProgressMonitor() {
    bar_.reset();
    if (status_ != nullptr) status_->Release();
}

PMString XItemWalkerProgressMonitor::Shown(const PMString& text) {
    std::u16string shown = text.Units();
    for (const char* key : kWalkKeys) {
        const std::u16string k(key, key + std::strlen(key));
        const std::u16string translated = Translated(key).Units();
        // The search goes on behind the inserted translation. If a translation equals its key, as
        // with 11-unit "43A1walkdoc" at 0, the next search starts at 11; starting again at 0 would
        // never end.
        for (std::size_t at = shown.find(k); at != std::u16string::npos; at = shown.find(k, at + translated.size())) {
            shown.replace(at, k.size(), translated);
        }
    }
    PMString out(shown);
    out.SetTranslatable(false);
    return out;
}

// Serves both passes: without a bar it only counts, with one it also moves the bar.
void XItemWalkerProgressMonitor::CountItem() {
    ++count_;
    if (!bar_) return;
    const uint64_t now = GetTickCount64();
    if (now < nextMove_) return;
    if (status_ != nullptr) status_->SetSecondStatusText(PMString(), 1, -1);
    bar_->SetPosition(count_);
    // After a move at tick 1000 the items up to tick 1249 only raise count_; the next move then
    // jumps straight to the current count.
    nextMove_ = now + kMoveInterval;
}

// False as long as BeginWork has not made the bar, so a counting pass runs to its end.
bool XItemWalkerProgressMonitor::IsCancelled() { return bar_ && bar_->WasCancelled(); }

void XItemWalkerProgressMonitor::ReportPage(int32_t pageIndex, ZuDocument* document) {
    if (!wholeDocument_ || !bar_ || document == nullptr) return;
    char16_t label[kPageLabelUnits] = {};
    document->GetPageLabel(pageIndex, label, kPageLabelUnits);
    PMString page(std::u16string_view(label, std::char_traits<char16_t>::length(label)));
    // A page without a label is shown by its number: index 0 gives "1".
    if (page.empty()) page = PMString(std::string_view(std::to_string(pageIndex + 1)));
    const PMString pageText = WithParameter("43A1walkPgParm", page);
    // Works on a copy, so taskText_ keeps the walk key and the next page can take its place in the
    // same way.
    std::u16string text = taskText_.Units();
    const std::u16string key(kWalkDocument, kWalkDocument + std::strlen(kWalkDocument));
    const std::size_t at = text.find(key);
    if (at != std::u16string::npos) text.replace(at, key.size(), pageText.Units());
    bar_->SetTaskText(Shown(PMString(text)));
}

// Call it after the counting pass: the count reached so far becomes the end of the bar's range.
// With 40 items counted the range is 0 to 40, and count_ restarts at 0 so that the second pass
// runs through it.
void XItemWalkerProgressMonitor::BeginWork() {
    PMString title("Vellacord");
    title.SetTranslatable(false);
    bar_ = std::make_unique<RangeProgressBar>(title, 0, count_, false, true);
    bar_->SetTaskText(Shown(taskText_));
    count_ = 0;
}

PMString DataKindName(int32_t kind) {
    PMString name;
    // The range test keeps a kind outside the slots from reaching GetOpenDataSource. Without an
    // open source the name is built with an empty parameter.
    const DataSource* source = kind >= 0 && kind < kDataSourceSlots ? GetOpenDataSource(kind) : nullptr;
    switch (kind) {
        case kSnapshotFileKind:
            name = WithParameter("43A1dkSnapshot", source != nullptr ? LeafOf(source->file) : PMString());
            break;
        case kODBCKind:
            name = WithParameter("43A1dkODBC", source != nullptr ? OdbcDisplayName(*source) : PMString());
            break;
        case kExcelWorkbookKind:
            name = WithParameter("43A1dkExcel", source != nullptr ? LeafOf(source->file) : PMString());
            break;
        // Every other kind lands here, including negative ones and those past the last slot.
        default:
            name = Translated("43A1dkFMP");
            break;
    }
    name.SetTranslatable(false);
    return name;
}

PMString OdbcDisplayName(const DataSource& source) {
    const OdbcSource* odbc = OdbcOf(source);
    const std::u16string_view text =
        odbc != nullptr ? std::u16string_view(odbc->name, std::char_traits<char16_t>::length(odbc->name))
                        : std::u16string_view();
    // An equals sign marks a connection string: "Sales" is shown as it is, "DSN=Sales" is replaced
    // by the general words. A source without ODBC data gives an empty name.
    PMString name = text.find(u'=') != std::u16string_view::npos ? Translated("43A1conn") : PMString(text);
    name.SetTranslatable(false);
    return name;
}
