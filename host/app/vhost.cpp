// vhost: the headless host program. Starts a host, loads plug-ins from folders or module
// files, prints what loaded and what each registered, ends start-up (start-up services and
// scheduled commands) and quits.
//
// `vhost --dump DOCUMENT [PLUGINS...]` loads the plug-ins, opens the document and prints its
// outline (host/layout/document_dump.h) and nothing else on standard output; problems go to
// standard error, with exit status 1: a damaged document with the check that found it, the
// object and the record (DocumentDamage).
//
// `--font-catalogue FILE` before either form makes the host read its font catalogue from FILE
// (host/text/font_catalogue.h); a bad line stops host start with the line and the reason on
// standard error and exit status 1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/text/font_catalogue.h"

namespace {

const char* StateText(PluginState state) {
    switch (state) {
        case PluginState::kLoaded: return "loaded";
        case PluginState::kRefused: return "refused to load";
        case PluginState::kFailed: return "failed";
        case PluginState::kUnloaded: return "unloaded";
    }
    return "?";
}

void PrintRegistrations(const ObjectModel& model, const PluginRecord& rec) {
    for (ImplementationID id : model.ImplementationsOf(rec.id)) {
        const ImplementationRecord* r = model.FindImplementation(id);
        std::printf("  implementation 0x%X %s%s\n", id.Get(), r->name, r->readWrite ? " (persistent)" : "");
    }
    for (ClassID cls : model.ClassesOf(rec.id)) {
        const ClassDefinition* def = model.FindClass(cls);
        std::printf("  class 0x%X %s", cls.Get(), def->name.c_str());
        if (def->parent) std::printf(" : 0x%X", def->parent.Get());
        std::printf("\n");
        for (const InterfaceEntry& e : def->interfaces)
            std::printf("    interface 0x%X -> implementation 0x%X\n", e.iid.Get(), e.impl.Get());
    }
    for (const AddInDefinition& add : model.AddInsOf(rec.id)) {
        const ClassDefinition* target = model.FindClass(add.target);
        std::printf("  add-in to class 0x%X %s\n", add.target.Get(), target ? target->name.c_str() : "(unknown)");
        for (const InterfaceEntry& e : add.interfaces)
            std::printf("    interface 0x%X -> implementation 0x%X\n", e.iid.Get(), e.impl.Get());
    }
}

constexpr char kUsage[] =
    "usage: vhost PLUGIN-FOLDER-OR-MODULE...\n"
    "       vhost --dump DOCUMENT [PLUGINS...]\n"
    "       vhost --font-catalogue FILE (then either form above)\n"
    "\n"
    "Starts a headless host, loads every *.so of each folder (in name order) or each module\n"
    "named, prints what each plug-in registered, ends start-up, quits and reports any object of\n"
    "a plug-in that outlived its unload.\n"
    "\n"
    "--dump prints the outline of a saved document, one object per line, after loading the\n"
    "plug-ins named (folders or modules), whose classes it then shows by name.\n"
    "\n"
    "--font-catalogue reads the host's fonts from FILE instead of the bundled catalogue.\n"
    "\n"
    "Exit status: 0 when every plug-in loaded and was released (or the document was dumped),\n"
    "1 when one failed or leaked (or the document could not be opened, or the host could not\n"
    "start), 2 for a usage error.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::vector<const PluginRecord*> LoadAll(Host& host, const std::vector<std::string>& paths) {
    std::vector<const PluginRecord*> loaded;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (const PluginRecord* rec : host.Plugins().LoadFolder(p)) loaded.push_back(rec);
        } else {
            loaded.push_back(&host.Plugins().LoadModule(p));
        }
    }
    return loaded;
}

// A host that did not start (a bad font catalogue) is reported and quit.
bool Started(Host& host) {
    for (const std::string& p : host.StartProblems()) std::fprintf(stderr, "vhost: %s\n", p.c_str());
    if (host.StartProblems().empty()) return true;
    host.Quit();
    return false;
}

int Dump(const std::string& document, const std::vector<std::string>& plugins) {
    int status = 0;
    Host host;
    if (!Started(host)) return 1;
    for (const PluginRecord* rec : LoadAll(host, plugins)) {
        if (rec->state != PluginState::kFailed) continue;
        std::fprintf(stderr, "vhost: plug-in %s failed: %s\n", rec->name.c_str(), rec->error.c_str());
        status = 1;
    }
    host.Start();
    ErrorCode error = kSuccess;
    DataBase* db = host.GetSession().OpenDocument(document, &error);
    if (db == nullptr) {
        std::fprintf(stderr, "vhost: %s cannot be opened: %s (0x%X)\n", document.c_str(),
                     ErrorUtils::PMGetErrorString(error).GetUTF8String().c_str(), error.Get());
        if (const DocumentDamage& damage = host.GetSession().LastOpenDamage(); damage.Found())
            std::fprintf(stderr, "vhost: damage found by %s\n", DescribeDamage(damage).c_str());
        status = 1;
    } else {
        const std::string outline = DumpDocument(db);
        std::fwrite(outline.data(), 1, outline.size(), stdout);
        (void)host.GetSession().CloseDocument(db);
    }
    for (const std::string& p : host.Quit()) {
        std::fprintf(stderr, "vhost: %s\n", p.c_str());
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked for, the usage is the answer; without arguments it reports a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    int first = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--font-catalogue") == 0) {
        if (argc < 3) return Usage();
        SetFontCatalogueFile(argv[2]);
        first = 3;
    }
    if (argc <= first) return Usage();
    if (std::strcmp(argv[first], "--dump") == 0) {
        if (argc < first + 2) return Usage();
        return Dump(argv[first + 1], std::vector<std::string>(argv + first + 2, argv + argc));
    }
    std::vector<std::string> paths(argv + first, argv + argc);

    int status = 0;
    {
        Host host;
        if (!Started(host)) return 1;
        std::printf("vhost: host started\n");
        const std::vector<const PluginRecord*> loaded = LoadAll(host, paths);
        if (loaded.empty()) std::printf("vhost: no plug-ins found\n");
        for (const PluginRecord* rec : loaded) {
            std::printf("plug-in %s 0x%X version %s: %s\n", rec->name.c_str(), rec->id.Get(),
                        rec->version.empty() ? "-" : rec->version.c_str(), StateText(rec->state));
            if (rec->state == PluginState::kFailed) {
                std::printf("  error: %s\n", rec->error.c_str());
                status = 1;
            }
            if (rec->state == PluginState::kLoaded) PrintRegistrations(host.Model(), *rec);
        }

        host.Start();
        const std::vector<std::string> problems = host.Quit();
        std::printf("vhost: quit:");
        for (const std::string& line : host.Plugins().Journal())
            if (line.rfind("unload ", 0) == 0 || line.rfind("close ", 0) == 0) std::printf(" %s;", line.c_str());
        std::printf("\n");
        for (const std::string& p : problems) {
            std::printf("vhost: %s\n", p.c_str());
            status = 1;
        }
        if (problems.empty()) std::printf("vhost: every plug-in object was released\n");
    }
    return status;
}
