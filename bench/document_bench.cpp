// Documents of the host stand-in: save, open and walk documents of 10,000 and 100,000 page
// items against writing the same bytes (to a new file, flushed with fsync, renamed over the
// old one) and reading them back with their CRC-32, measured in the same run; and the undo of
// a move of 10,000 items against the move. Ends with the ratio of each row to its base.
//
// Every row is ROW/ours/N and ROW/base/N; the table at the end pairs them by name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_commands.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"

namespace {

constexpr int kSizes[] = {10000, 100000};
// Items per spread; every tenth frame holds an image.
constexpr int kItemsPerSpread = 1000;

Host& TheHost() {
    static Host* host = new Host();
    return *host;
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-document-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::filesystem::path FileOf(const char* what, int n) {
    return Folder() / (std::string(what) + "-" + std::to_string(n) + ".vcd");
}

// A document of n page items, built once per size: frames in rows on spreads of
// kItemsPerSpread items, each tenth a graphic frame holding an image.
DataBase* Document(int n) {
    static std::map<int, DataBase*> built;
    DataBase*& db = built[n];
    if (db != nullptr) return db;
    db = TheHost().GetSession().NewDocument(PMString("bench"));
    DocumentBuilder b(db);
    b.AddLayer("Layer 1");
    int made = 0;
    while (made < n) {
        const UID spread = b.AddSpread(2);
        const UID layer = b.SpreadLayer(spread);
        InterfacePtr<IGeometry> bounds(db, spread);
        const PMRect area = bounds ? bounds->GetInnerBounds() : PMRect();
        for (int i = 0; i < kItemsPerSpread && made < n; ++i) {
            const double x = area.left + 80 + (i % 40) * 30, y = area.top + 80 + (i / 40) * 30;
            if (i % 10 == 9) {
                const UID frame = b.AddFrame(layer, PMRect(x, y, x + 25, y + 25), DocumentBuilder::FrameKind::kGraphic);
                b.AddImage(frame, 25, 25);
                made += 2;
            } else {
                b.AddFrame(layer, PMRect(x, y, x + 25, y + 25));
                made += 1;
            }
        }
    }
    return db;
}

bool Fail(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
    return false;
}

// What a save writes: to a new file beside the target, flushed and renamed over it.
bool WriteReplacing(const std::filesystem::path& path, const std::string& bytes) {
    std::string temp = path.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    const bool ok = done == bytes.size() && fsync(fd) == 0;
    return close(fd) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

// The file's bytes in one read of its size.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void SaveOurs(benchmark::State& state, int n) {
    DataBase* db = Document(n);
    for (auto _ : state)
        if (db->SaveToFile(FileOf("save", n)) != kSuccess) return (void)Fail(state, "save");
    state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(FileOf("save", n))) / (1 << 20);
}

void SaveBase(benchmark::State& state, int n) {
    const std::string bytes = Document(n)->Serialize();
    for (auto _ : state)
        if (!WriteReplacing(FileOf("write", n), bytes)) return (void)Fail(state, "write");
}

// The saved document, opened (read, checked) and closed.
void OpenOurs(benchmark::State& state, int n) {
    if (Document(n)->SaveToFile(FileOf("open", n)) != kSuccess) return (void)Fail(state, "save");
    for (auto _ : state) {
        std::unique_ptr<DataBase> db;
        if (DataBase::OpenFile(TheHost().Model(), nullptr, FileOf("open", n), &db) != kSuccess)
            return (void)Fail(state, "open");
        benchmark::DoNotOptimize(db.get());
        // Closing is no part of opening.
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

void ReadBase(benchmark::State& state, int n) {
    if (Document(n)->SaveToFile(FileOf("read", n)) != kSuccess) return (void)Fail(state, "save");
    for (auto _ : state) {
        const std::string bytes = ReadAll(FileOf("read", n));
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        benchmark::DoNotOptimize(crc);
    }
}

// Opened, then every spread walked: each frame found and its pasteboard bounds asked for.
void OpenAndWalkOurs(benchmark::State& state, int n) {
    if (Document(n)->SaveToFile(FileOf("walk", n)) != kSuccess) return (void)Fail(state, "save");
    std::size_t items = 0;
    for (auto _ : state) {
        std::unique_ptr<DataBase> db;
        if (DataBase::OpenFile(TheHost().Model(), nullptr, FileOf("walk", n), &db) != kSuccess)
            return (void)Fail(state, "open");
        InterfacePtr<ISpreadList> spreads(db.get(), db->GetRootUID());
        items = 0;
        for (int32_t i = 0; spreads && i < spreads->GetSpreadCount(); ++i) {
            InterfacePtr<IHierarchy> spread(db.get(), spreads->GetNthSpreadUID(i));
            UIDList frames(db.get());
            spread->GetDescendents(&frames, IFrameData::kIID, 0);
            for (UID uid : frames) {
                InterfacePtr<IGeometry> g(db.get(), uid);
                benchmark::DoNotOptimize(g->GetPasteboardBounds());
                ++items;
            }
        }
        state.PauseTiming();
        spreads.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(items);
}

UIDList TopItems(DataBase* db, int count) {
    UIDList items(db);
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    for (int32_t i = 0; spreads && i < spreads->GetSpreadCount() && static_cast<int>(items.size()) < count; ++i) {
        InterfacePtr<IHierarchy> spread(db, spreads->GetNthSpreadUID(i));
        UIDList frames(db);
        spread->GetDescendents(&frames, IFrameData::kIID, 0);
        for (UID uid : frames)
            if (static_cast<int>(items.size()) < count) items.push_back(uid);
    }
    return items;
}

// A move of 10,000 frames (of the 100,000-item document) as one command, then its undo.
void MoveOurs(benchmark::State& state, int) {
    DataBase* db = Document(100000);
    const UIDList items = TopItems(db, 10000);
    for (auto _ : state) {
        if (LayoutCmds::Transform(items, PMMatrix::Translation(1, 1)) != kSuccess) return (void)Fail(state, "move");
        state.PauseTiming();
        if (TheHost().Commands().Undo(db) != kSuccess) return (void)Fail(state, "undo");
        db->History().redo.clear();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items.size());
}

void UndoMoveOurs(benchmark::State& state, int) {
    DataBase* db = Document(100000);
    const UIDList items = TopItems(db, 10000);
    for (auto _ : state) {
        state.PauseTiming();
        if (LayoutCmds::Transform(items, PMMatrix::Translation(1, 1)) != kSuccess) return (void)Fail(state, "move");
        state.ResumeTiming();
        if (TheHost().Commands().Undo(db) != kSuccess) return (void)Fail(state, "undo");
        state.PauseTiming();
        db->History().redo.clear();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int n : kSizes) {
        RegisterRatioRow("Save", "ours", SaveOurs, n);
        RegisterRatioRow("Save", "base", SaveBase, n);
        RegisterRatioRow("Open", "ours", OpenOurs, n);
        RegisterRatioRow("Open", "base", ReadBase, n);
        RegisterRatioRow("OpenAndWalk", "ours", OpenAndWalkOurs, n);
        RegisterRatioRow("OpenAndWalk", "base", ReadBase, n);
    }
    // The undo against the move it undoes.
    RegisterRatioRow("UndoMove", "ours", UndoMoveOurs, 10000);
    RegisterRatioRow("UndoMove", "base", MoveOurs, 10000);
    if (!RunWithRatioTable(&argc, argv, "base")) return 1;
    delete &TheHost();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
